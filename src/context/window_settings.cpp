/*
 * Reads window settings from text, writes their names back, and builds the shell's window list.
 * Each enumeration has a name table indexed by its values, with static_asserts tying each table's
 * length to the enumeration's last value. name looks a value up, while the read functions either
 * search a table exactly or compare chosen names ignoring ASCII case and fall back to a default.
 * Address texts become one of three address kinds depending on whether they parse and on their
 * scheme.
 */
#include "context/window_settings.hpp"

#include <algorithm>

#include "context/enum_names.hpp"
#include "context/parse_check.hpp"

namespace orvelle::context {
namespace {

constexpr auto kThemeNames = enum_names<WindowTheme>("light", "dark");
constexpr auto kTitleBarNames = enum_names<TitleBarMode>("visible", "transparent", "overlay");
constexpr auto kScrollBarNames = enum_names<ScrollBarMode>("default", "fluentOverlay");
constexpr auto kThrottlingNames = enum_names<ThrottlingPolicy>("disabled", "suspend", "throttle");
constexpr auto kEffectNames = enum_names<WindowEffect>(
    "appearanceBased", "light", "dark", "mediumLight", "ultraDark", "titlebar", "selection", "menu", "popover",
    "sidebar", "headerView", "sheet", "windowBackground", "hudWindow", "fullScreenUI", "tooltip",
    "contentBackground", "underWindowBackground", "underPageBackground", "mica", "micaDark", "micaLight",
    "tabbed", "tabbedDark", "tabbedLight", "blur", "acrylic");
constexpr auto kEffectStateNames = enum_names<WindowEffectState>("followsWindowActiveState", "active", "inactive");

// Each table's length must equal the named last value plus one, so a name added or dropped without
// the enumeration following stops compilation.
static_assert(kThemeNames.names.size() == std::to_underlying(WindowTheme::Dark) + 1U);
static_assert(kTitleBarNames.names.size() == std::to_underlying(TitleBarMode::Overlay) + 1U);
static_assert(kScrollBarNames.names.size() == std::to_underlying(ScrollBarMode::FluentOverlay) + 1U);
static_assert(kThrottlingNames.names.size() == std::to_underlying(ThrottlingPolicy::Throttle) + 1U);
static_assert(kEffectNames.names.size() == std::to_underlying(WindowEffect::Acrylic) + 1U);
static_assert(kEffectStateNames.names.size() == std::to_underlying(WindowEffectState::Inactive) + 1U);

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) noexcept {
  // Only A to Z are folded, so other bytes must match exactly; texts of different length never
  // match.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

WindowAddress read_window_address(std::string_view text) {
  auto url = platform::Url::parse(text);
  // Any text that does not parse is kept whole as a path.
  if (!url) return ApplicationPath{std::filesystem::path{text}};
  if (url->scheme() == "http" || url->scheme() == "https") return ExternalAddress{std::move(*url)};
  // Every parsed address with another scheme lands here.
  return CustomSchemeAddress{std::move(*url)};
}

std::optional<OverflowMargin> overflow_margin(const std::optional<OverflowGuard>& guard) {
  if (!guard) return std::nullopt;
  // Both an unset guard and false yield nothing; true yields a zero margin.
  if (const bool* on = std::get_if<bool>(&*guard)) return *on ? std::optional{OverflowMargin{}} : std::nullopt;
  return std::get<OverflowMargin>(*guard);
}

WindowTheme read_window_theme(std::string_view text) noexcept {
  // Any text other than "dark" in some letter case, the empty text included, reads as light.
  return equal_ignoring_ascii_case(text, name(WindowTheme::Dark)) ? WindowTheme::Dark : WindowTheme::Light;
}
// A value outside the table gives an empty text.
std::string_view name(WindowTheme theme) noexcept { return kThemeNames(theme); }

TitleBarMode read_title_bar_mode(std::string_view text) noexcept {
  // Visible is not searched because it is the fallback, so "visible", "" or a misspelling all give
  // Visible.
  for (TitleBarMode mode : {TitleBarMode::Transparent, TitleBarMode::Overlay}) {
    if (equal_ignoring_ascii_case(text, name(mode))) return mode;
  }
  return TitleBarMode::Visible;
}
std::string_view name(TitleBarMode mode) noexcept { return kTitleBarNames(mode); }

std::optional<ScrollBarMode> read_scroll_bar_mode(std::string_view text) noexcept {
  // Case-sensitive, unlike the theme and title-bar readers: "Default" finds nothing.
  return kScrollBarNames.find(text);
}
std::string_view name(ScrollBarMode mode) noexcept { return kScrollBarNames(mode); }

std::optional<ThrottlingPolicy> read_throttling_policy(std::string_view text) noexcept {
  return kThrottlingNames.find(text);
}
std::string_view name(ThrottlingPolicy policy) noexcept { return kThrottlingNames(policy); }

std::string_view name(WindowEffect effect) noexcept { return kEffectNames(effect); }
std::string_view name(WindowEffectState state) noexcept { return kEffectStateNames(state); }

std::vector<WindowSettings> build_window_list(std::string_view dashboard_address) {
  std::vector<WindowSettings> windows;
  // The list always holds exactly one window.
  windows.reserve(1);
  std::string label{kMainWindowLabel};
  // The kind is part of the definition: the parsed address is stored as external without looking at
  // its scheme.
  platform::Url url = parse_checked(platform::Url::parse(dashboard_address));
  std::string title{kMainWindowTitle};
  // Designated initializers must follow member declaration order; every field not named keeps its
  // WindowSettings default, such as resizable true and center false.
  windows.push_back(WindowSettings{
      .label = std::move(label),
      .url = ExternalAddress{std::move(url)},
      .width = 1440,
      .height = 900,
      .minWidth = 1024,
      .minHeight = 700,
      .title = std::move(title),
  });
  return windows;
}

}  // namespace orvelle::context
