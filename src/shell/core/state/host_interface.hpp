#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/state/channel_store.hpp"
#include "shell/core/state/menu_model.hpp"

namespace orvelle::shell {

// Geometry in physical pixels, as the window group reports it.
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct LogicalPosition {
  double x = 0;
  double y = 0;
};
struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

enum class Theme { Light, Dark };

struct MonitorInfo {
  std::optional<std::string> name;
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition workAreaPosition;
  PhysicalSize workAreaSize;
  double scaleFactor = 1.0;
};

// What the window group's queries read of one window, taken at once.
struct WindowState {
  std::string title;
  PhysicalPosition innerPosition;
  PhysicalPosition outerPosition;
  PhysicalSize innerSize;
  PhysicalSize outerSize;
  double scaleFactor = 1.0;
  bool fullscreen = false;
  bool minimized = false;
  bool maximized = false;
  bool focused = false;
  bool decorated = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool visible = true;
  bool enabled = true;
  bool alwaysOnTop = false;
  Theme theme = Theme::Light;
  std::optional<MonitorInfo> currentMonitor;
};

struct WebviewState {
  std::string label;
  std::string windowLabel;
  PhysicalPosition position;
  PhysicalSize size;
};

// "window \"<label>\" not found"
inline std::string window_not_found(std::string_view label) { return "window \"" + std::string{label} + "\" not found"; }

// The running shell as the command groups see it: the backend answers, the groups shape the replies.
// Every call happens on the main thread.
class AppHost {
 public:
  virtual ~AppHost() = default;

  // Labels of the open windows, in creation order.
  virtual std::vector<std::string> window_labels() const = 0;
  virtual std::optional<WindowState> window_state(std::string_view label) const = 0;
  virtual std::vector<MonitorInfo> monitors() const = 0;
  virtual std::optional<MonitorInfo> primary_monitor() const = 0;
  virtual std::optional<MonitorInfo> monitor_at(PhysicalPosition point) const = 0;
  virtual std::optional<PhysicalPosition> cursor_position() const = 0;
  // Maximises a window that is not maximised and restores one that is; false when there is no such window.
  virtual bool toggle_maximize(std::string_view label) = 0;
  // The web views of the open windows, in creation order.
  virtual std::vector<WebviewState> webviews() const = 0;

  // Tells the page in a web view that data waits for it under a channel.
  virtual void notify_channel(std::string_view webview, ChannelStore::Channel channel) = 0;
  // Shows a menu or submenu as a popup in a window, at `at` (logical pixels from the top left of the window's
  // web view) or, without it, at the pointer.
  virtual std::expected<void, std::string> popup_menu(std::shared_ptr<MenuNode> menu, std::string_view window,
                                                      std::optional<LogicalPosition> at) = 0;
  // Shows a menu as the menu bar of one window, or, without a label, of every window that has none of its
  // own, those created later included.
  virtual std::expected<void, std::string> set_menu_bar(std::shared_ptr<MenuNode> menu,
                                                        std::optional<std::string_view> window) = 0;
  // The menus shown as menu bars: the application's, when there is one, and each open window's own.
  virtual std::vector<std::shared_ptr<MenuNode>> menu_bars() const = 0;
  // A menu node has changed: whatever shows it is brought up to date.
  virtual void menus_changed() = 0;
};

}  // namespace orvelle::shell
