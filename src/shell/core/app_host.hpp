#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/channel_store.hpp"

namespace orvelle::shell {

// Geometry in physical pixels, as the window group reports it.
struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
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
};

// The running application, handed to the asset interface's start hook once the configured windows exist.
class RunningApp {
 public:
  RunningApp(AppHost& host, ChannelStore& channels) : host_(host), channels_(channels) {}
  AppHost& host() const noexcept { return host_; }
  // Data queued here for a web view is what its pages fetch through the channel group.
  ChannelStore& channels() const noexcept { return channels_; }

 private:
  AppHost& host_;
  ChannelStore& channels_;
};

}  // namespace orvelle::shell
