#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace orvelle::entry::testing {

// A connection to the test's display, as a window manager or a user's tool holds one.
class X11Session {
 public:
  X11Session();
  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  bool connected() const noexcept { return display_ != nullptr; }

  // Waits until process `pid` shows a top-level window titled `title`; nothing after `bound`.
  std::optional<Window> wait_for_window(pid_t pid, const std::string& title, std::chrono::milliseconds bound);
  // Whether the window takes part in the close protocol, as a window manager checks before it asks.
  bool accepts_close_request(Window window);
  // Whether the window asks the window manager for the state `state`, such as "_NET_WM_STATE_MODAL".
  bool asks_for_state(Window window, const std::string& state);
  // Asks the window to close, as a window manager does when the user clicks its close button.
  void request_close(Window window);

 private:
  std::optional<Window> find(pid_t pid, const std::string& title);
  std::optional<std::string> title_of(Window window);
  std::optional<pid_t> pid_of(Window window);

  Display* display_;
};

}  // namespace orvelle::entry::testing
