#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle::testing {

// A connection to the display, used as a window manager and a user's tools use theirs, by the tests and
// the benchmarks that watch the shell's windows from outside. Without a window manager, top-level
// windows are the root window's children; a window manager puts each into a frame.
class X11Display {
 public:
  using Clock = std::chrono::steady_clock;

  struct TopLevel {
    Window window;
    std::string title;
  };

  // Connects to $DISPLAY, trying again for up to `retry` while the server refuses, as it does while it
  // resets after its last client left.
  explicit X11Display(std::chrono::milliseconds retry = std::chrono::milliseconds{0});
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  bool connected() const noexcept { return display_ != nullptr; }
  Display* display() const noexcept { return display_; }

  // The mapped top-level windows that process `pid` owns, menus and tooltips left out.
  std::vector<TopLevel> top_levels(pid_t pid);
  // Waits until process `pid` maps a top-level window titled `title`; nothing by `deadline`.
  std::optional<Window> wait_for_window(pid_t pid, std::string_view title, Clock::time_point deadline);
  // Whether the window takes part in the close protocol, as a window manager checks before it asks.
  bool accepts_close_request(Window window);
  // Whether the window asks the window manager for the state `state`, such as "_NET_WM_STATE_MODAL".
  bool asks_for_state(Window window, const std::string& state);
  // Asks the window to close, as a window manager does when the user clicks its close button.
  void request_close(Window window);
  // Waits until the connection has something to read, for at most `bound`.
  void wait_readable(std::chrono::microseconds bound);

 private:
  // How deep frames of a window manager may nest a client's window below the root.
  static constexpr int kFrameDepth = 2;
  void collect(Window parent, pid_t pid, int depth, std::vector<TopLevel>& found);

  Display* display_;
};

}  // namespace orvelle::testing
