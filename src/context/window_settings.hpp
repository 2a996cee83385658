#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/url.hpp"

namespace orvelle::context {

// A parsed http or https address, opened as it is; its pages are remote pages for the command bridge.
struct ExternalAddress {
  platform::Url url;
  friend bool operator==(const ExternalAddress&, const ExternalAddress&) = default;
};
// A relative path resolved against the shell's own asset origin; "index.html" stands for the origin itself.
struct ApplicationPath {
  std::filesystem::path path{};
  friend bool operator==(const ApplicationPath&, const ApplicationPath&) = default;
};
// A parsed address with any other scheme, opened as it is.
struct CustomSchemeAddress {
  platform::Url url;
  friend bool operator==(const CustomSchemeAddress&, const CustomSchemeAddress&) = default;
};
using WindowAddress = std::variant<ExternalAddress, ApplicationPath, CustomSchemeAddress>;

// A text that parses as an address is external for "http" and "https" and custom-scheme otherwise; any
// other text is an application path.
WindowAddress read_window_address(std::string_view text);

struct OverflowMargin {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const OverflowMargin&, const OverflowMargin&) = default;
};
// A flag or a margin; true stands for a margin of zero, false for no guard.
using OverflowGuard = std::variant<bool, OverflowMargin>;
std::optional<OverflowMargin> overflow_margin(const std::optional<OverflowGuard>& guard);

enum class WindowTheme { Light, Dark };
// "dark" in any letter case is dark; every other text is light.
WindowTheme read_window_theme(std::string_view text) noexcept;
std::string_view name(WindowTheme theme) noexcept;

enum class TitleBarMode { Visible, Transparent, Overlay };
// "transparent" and "overlay" in any letter case; every other text is visible.
TitleBarMode read_title_bar_mode(std::string_view text) noexcept;
std::string_view name(TitleBarMode mode) noexcept;

enum class ScrollBarMode { Default, FluentOverlay };
// Only the exact names "default" and "fluentOverlay".
std::optional<ScrollBarMode> read_scroll_bar_mode(std::string_view text) noexcept;
std::string_view name(ScrollBarMode mode) noexcept;

enum class ThrottlingPolicy { Disabled, Suspend, Throttle };
// Only the exact names "disabled", "suspend" and "throttle".
std::optional<ThrottlingPolicy> read_throttling_policy(std::string_view text) noexcept;
std::string_view name(ThrottlingPolicy policy) noexcept;

struct RgbaColor {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 0;
  friend bool operator==(const RgbaColor&, const RgbaColor&) = default;
};

enum class WindowEffect {
  AppearanceBased, Light, Dark, MediumLight, UltraDark, Titlebar, Selection, Menu, Popover, Sidebar,
  HeaderView, Sheet, WindowBackground, HudWindow, FullScreenUI, Tooltip, ContentBackground,
  UnderWindowBackground, UnderPageBackground, Mica, MicaDark, MicaLight, Tabbed, TabbedDark, TabbedLight,
  Blur, Acrylic,
};
std::string_view name(WindowEffect effect) noexcept;

enum class WindowEffectState { FollowsWindowActiveState, Active, Inactive };
std::string_view name(WindowEffectState state) noexcept;

struct WindowEffectsSettings {
  std::vector<WindowEffect> effects{};
  std::optional<WindowEffectState> state{};
  std::optional<double> radius{};
  std::optional<RgbaColor> color{};
  friend bool operator==(const WindowEffectsSettings&, const WindowEffectsSettings&) = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  friend bool operator==(const LogicalPosition&, const LogicalPosition&) = default;
};

// One window definition. Every member starts at the shell's default; positions and sizes are logical
// pixels.
struct WindowSettings {
  std::string label = "main";
  bool create = true;
  WindowAddress url = ApplicationPath{"index.html"};
  std::optional<std::string> userAgent{};
  bool dragDropEnabled = true;
  bool center = false;
  std::optional<double> x{};
  std::optional<double> y{};
  double width = 800;
  double height = 600;
  std::optional<double> minWidth{};
  std::optional<double> minHeight{};
  std::optional<double> maxWidth{};
  std::optional<double> maxHeight{};
  std::optional<OverflowGuard> preventOverflow{};
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title = "Trevane App";
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<std::string> windowClassname{};
  std::optional<WindowTheme> theme{};
  TitleBarMode titleBarStyle = TitleBarMode::Visible;
  std::optional<LogicalPosition> trafficLightPosition{};
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  std::optional<std::string> tabbingIdentifier{};
  std::optional<std::string> additionalBrowserArgs{};
  bool shadow = true;
  std::optional<WindowEffectsSettings> windowEffects{};
  bool incognito = false;
  std::optional<std::string> parent{};
  std::optional<platform::Url> proxyUrl{};
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;
  bool useHttpsScheme = false;
  std::optional<bool> devtools{};
  std::optional<RgbaColor> backgroundColor{};
  std::optional<ThrottlingPolicy> backgroundThrottling{};
  bool javascriptDisabled = false;
  bool allowLinkPreview = true;
  bool disableInputAccessoryView = false;
  std::optional<std::filesystem::path> dataDirectory{};
  std::optional<std::array<std::uint8_t, 16>> dataStoreIdentifier{};
  ScrollBarMode scrollBarStyle = ScrollBarMode::Default;
  std::optional<std::string> activityName{};
  std::optional<std::string> createdByActivityName{};
  std::optional<std::string> requestedBySceneIdentifier{};
  bool generalAutofillEnabled = true;

  friend bool operator==(const WindowSettings&, const WindowSettings&) = default;
};

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowTitle = "Orvelle Retail";

// The window list: the one `main` window on `dashboard_address`, which must parse (a fatal failure of
// context creation otherwise).
std::vector<WindowSettings> build_window_list(std::string_view dashboard_address);

}  // namespace orvelle::context
