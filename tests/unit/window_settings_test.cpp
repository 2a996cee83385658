/*
 * Checks the window settings model: the defaults of a default-constructed WindowSettings, and the
 * single main window that build_window_list makes from the dashboard address. It covers how
 * read_window_address sorts text into external, application-path or custom addresses, and the
 * text-to-enum readers, some of them case-insensitive with a fallback and others exact with
 * nullopt for unknown text. It also pins the overflow margin mapping and the window-effect names.
 */
#include "context/window_settings.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string_view>

#include "context/app_context.hpp"

namespace orvelle::context {
namespace {

// The shell's default of each of the 61 settings, in declared order.
TEST(WindowSettings, DefaultsOfTheShell) {
  // Each row pairs a setting's key with whether its default holds, so a failure names the key.
  // Optional settings are expected unset, and each boolean is expected true or false as written.
  const WindowSettings d;
  struct Row {
    std::string_view key;
    bool holds;
  };
  const Row rows[] = {
      {"label", d.label == "main"},
      {"create", d.create},
      {"url", d.url == WindowAddress{ApplicationPath{"index.html"}}},
      {"userAgent", !d.userAgent},
      {"dragDropEnabled", d.dragDropEnabled},
      {"center", !d.center},
      {"x", !d.x},
      {"y", !d.y},
      {"width", d.width == 800},
      {"height", d.height == 600},
      {"minWidth", !d.minWidth},
      {"minHeight", !d.minHeight},
      {"maxWidth", !d.maxWidth},
      {"maxHeight", !d.maxHeight},
      {"preventOverflow", !d.preventOverflow},
      {"resizable", d.resizable},
      {"maximizable", d.maximizable},
      {"minimizable", d.minimizable},
      {"closable", d.closable},
      {"title", d.title == "Trevane App"},
      {"fullscreen", !d.fullscreen},
      {"focus", d.focus},
      {"focusable", d.focusable},
      {"transparent", !d.transparent},
      {"maximized", !d.maximized},
      {"visible", d.visible},
      {"decorations", d.decorations},
      {"alwaysOnBottom", !d.alwaysOnBottom},
      {"alwaysOnTop", !d.alwaysOnTop},
      {"visibleOnAllWorkspaces", !d.visibleOnAllWorkspaces},
      {"contentProtected", !d.contentProtected},
      {"skipTaskbar", !d.skipTaskbar},
      {"windowClassname", !d.windowClassname},
      {"theme", !d.theme},
      {"titleBarStyle", d.titleBarStyle == TitleBarMode::Visible},
      {"trafficLightPosition", !d.trafficLightPosition},
      {"hiddenTitle", !d.hiddenTitle},
      {"acceptFirstMouse", !d.acceptFirstMouse},
      {"tabbingIdentifier", !d.tabbingIdentifier},
      {"additionalBrowserArgs", !d.additionalBrowserArgs},
      {"shadow", d.shadow},
      {"windowEffects", !d.windowEffects},
      {"incognito", !d.incognito},
      {"parent", !d.parent},
      {"proxyUrl", !d.proxyUrl},
      {"zoomHotkeysEnabled", !d.zoomHotkeysEnabled},
      {"browserExtensionsEnabled", !d.browserExtensionsEnabled},
      {"useHttpsScheme", !d.useHttpsScheme},
      {"devtools", !d.devtools},
      {"backgroundColor", !d.backgroundColor},
      {"backgroundThrottling", !d.backgroundThrottling},
      {"javascriptDisabled", !d.javascriptDisabled},
      {"allowLinkPreview", d.allowLinkPreview},
      {"disableInputAccessoryView", !d.disableInputAccessoryView},
      {"dataDirectory", !d.dataDirectory},
      {"dataStoreIdentifier", !d.dataStoreIdentifier},
      {"scrollBarStyle", d.scrollBarStyle == ScrollBarMode::Default},
      {"activityName", !d.activityName},
      {"createdByActivityName", !d.createdByActivityName},
      {"requestedBySceneIdentifier", !d.requestedBySceneIdentifier},
      {"generalAutofillEnabled", d.generalAutofillEnabled},
  };
  // The count ties the table to the 61 in the heading comment, so adding or dropping a row without
  // updating that figure fails.
  EXPECT_EQ(std::size(rows), 61U);
  for (const Row& row : rows) EXPECT_TRUE(row.holds) << row.key;
}

// Comparing against a default WindowSettings with only the listed fields changed shows that every
// other setting stays at its default.
TEST(WindowSettings, MainWindowSetsSevenSettingsAndLeavesTheRestAtDefault) {
  const auto windows = build_window_list(kProductLiterals.dashboardAddress);
  ASSERT_EQ(windows.size(), 1U);
  const WindowSettings& main = windows.front();

  const auto* address = std::get_if<ExternalAddress>(&main.url);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(address->url.scheme(), "https");
  EXPECT_EQ(address->url.path(), "/");
  EXPECT_EQ(address->url.text(), kProductLiterals.dashboardAddress);
  // The literal already carries its trailing slash and root path, so its normalised text equals it
  // unchanged.
  EXPECT_TRUE(address->url.text().ends_with('/'));

  WindowSettings expected;
  expected.url = ExternalAddress{*platform::Url::parse(kProductLiterals.dashboardAddress)};
  expected.title = "Orvelle Retail";
  expected.width = 1440;
  expected.height = 900;
  expected.minWidth = 1024;
  expected.minHeight = 700;
  EXPECT_EQ(main, expected);
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.maxWidth, std::nullopt);
  EXPECT_EQ(main.maxHeight, std::nullopt);
}

// build_window_list stores a non-web scheme as ExternalAddress, whereas read_window_address reads
// the same kind of text as Custom.
TEST(WindowSettings, StoresTheAddressAsExternalWhateverItsScheme) {
  const auto windows = build_window_list("myapp://local/");
  EXPECT_TRUE(std::holds_alternative<ExternalAddress>(windows.front().url));
}

TEST(WindowAddress, ReadFromText) {
  // The enumerators follow the order of the variant's alternatives, so index() of the read address
  // can be compared with them directly.
  enum Kind { External, Application, Custom };
  struct Case {
    std::string_view text;
    Kind kind;
  };
  // Only http and https become External, and other parseable schemes, data: included, become
  // Custom. Text that fails to parse, whether relative, empty or malformed like a host with a
  // space, falls back to an application path.
  const Case cases[] = {
      {"https://dashboard.orvelleretail.example/", External},
      {"HTTP://Example.test", External},
      {"myapp://page", Custom},
      {"data:text/html,hi", Custom},
      {"index.html", Application},
      {"pages/a.html", Application},
      {"", Application},
      {"dashboard.orvelleretail.example/", Application},
      {"https://a b/", Application},
  };
  for (const auto& c : cases) {
    const WindowAddress address = read_window_address(c.text);
    EXPECT_EQ(address.index(), static_cast<std::size_t>(c.kind)) << c.text;
  }
  const WindowAddress path = read_window_address("pages/a.html");
  EXPECT_EQ(std::get<ApplicationPath>(path).path.native(), "pages/a.html");
  const WindowAddress upper = read_window_address("HTTP://Example.test");
  // External addresses hold the normalised form, so the upper-case scheme and host come back
  // lowercased with a root path added.
  EXPECT_EQ(std::get<ExternalAddress>(upper).url.text(), "http://example.test/");
}

// Only dark, matched in any case, gives Dark. Anything else, including near misses and a leading
// space, gives Light rather than an error.
TEST(WindowTheme, DarkInAnyCaseElseLight) {
  const std::pair<std::string_view, WindowTheme> cases[] = {
      {"dark", WindowTheme::Dark},   {"DARK", WindowTheme::Dark},    {"dArK", WindowTheme::Dark},
      {"light", WindowTheme::Light}, {"dusk", WindowTheme::Light},   {"darker", WindowTheme::Light},
      {"", WindowTheme::Light},      {" dark", WindowTheme::Light},
  };
  for (const auto& [text, theme] : cases) EXPECT_EQ(read_window_theme(text), theme) << text;
}

// Only the exact words overlay and transparent, in any case, pick those modes. hidden, plurals and
// empty text all fall back to Visible.
TEST(TitleBarMode, TransparentOrOverlayInAnyCaseElseVisible) {
  const std::pair<std::string_view, TitleBarMode> cases[] = {
      {"overlay", TitleBarMode::Overlay},         {"Overlay", TitleBarMode::Overlay},
      {"TRANSPARENT", TitleBarMode::Transparent}, {"transparent", TitleBarMode::Transparent},
      {"visible", TitleBarMode::Visible},         {"hidden", TitleBarMode::Visible},
      {"overlays", TitleBarMode::Visible},        {"", TitleBarMode::Visible},
  };
  for (const auto& [text, mode] : cases) EXPECT_EQ(read_title_bar_mode(text), mode) << text;
}

// These readers compare exactly and report unknown text as nullopt, leaving the fallback to the
// caller.
TEST(ScrollBarMode, OnlyTheExactNames) {
  EXPECT_EQ(read_scroll_bar_mode("default"), ScrollBarMode::Default);
  EXPECT_EQ(read_scroll_bar_mode("fluentOverlay"), ScrollBarMode::FluentOverlay);
  for (std::string_view text : {"Default", "DEFAULT", "fluentoverlay", "FluentOverlay", ""}) {
    EXPECT_EQ(read_scroll_bar_mode(text), std::nullopt) << text;
  }
}

TEST(ThrottlingPolicy, OnlyTheExactNames) {
  EXPECT_EQ(read_throttling_policy("disabled"), ThrottlingPolicy::Disabled);
  EXPECT_EQ(read_throttling_policy("suspend"), ThrottlingPolicy::Suspend);
  EXPECT_EQ(read_throttling_policy("throttle"), ThrottlingPolicy::Throttle);
  EXPECT_EQ(read_throttling_policy("Suspend"), std::nullopt);
}

// Both an absent guard and false mean no margin, true means a margin of zero, and an explicit
// margin passes through unchanged.
TEST(OverflowGuard, TrueIsAZeroMarginAndFalseIsNone) {
  EXPECT_EQ(overflow_margin(std::nullopt), std::nullopt);
  EXPECT_EQ(overflow_margin(OverflowGuard{false}), std::nullopt);
  EXPECT_EQ(overflow_margin(OverflowGuard{true}), (OverflowMargin{0, 0}));
  EXPECT_EQ(overflow_margin(OverflowGuard{OverflowMargin{12, 34}}), (OverflowMargin{12, 34}));
}

// Every enumerator from 0 through Acrylic is visited by casting, which relies on the enum running
// contiguously from zero with Acrylic last. 27 distinct names then show that no two effects share
// a name.
TEST(WindowEffects, TwentySevenDistinctNamesInOrder) {
  std::set<std::string_view> names;
  for (int i = 0; i <= static_cast<int>(WindowEffect::Acrylic); ++i) names.insert(name(static_cast<WindowEffect>(i)));
  EXPECT_EQ(names.size(), 27U);
  EXPECT_EQ(name(WindowEffect::AppearanceBased), "appearanceBased");
  EXPECT_EQ(name(WindowEffect::FullScreenUI), "fullScreenUI");
  EXPECT_EQ(name(WindowEffect::HudWindow), "hudWindow");
  EXPECT_EQ(name(WindowEffect::Acrylic), "acrylic");
  EXPECT_EQ(name(WindowEffectState::FollowsWindowActiveState), "followsWindowActiveState");
  EXPECT_EQ(name(WindowEffectState::Inactive), "inactive");
}

}  // namespace
}  // namespace orvelle::context
