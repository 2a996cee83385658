#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "x11_display.hpp"

namespace orvelle::bench {

using Clock = std::chrono::steady_clock;

// Asks a window every few milliseconds whether its UI loop answers, as a window manager does with
// _NET_WM_PING, on a connection and a thread of its own; meanwhile it samples the resident size of the
// process. The toolkit answers from its main loop by sending the question back to the root window. Asking
// ends when the window is destroyed.
class PingWatch {
 public:
  static constexpr std::chrono::milliseconds kInterval{5};

  PingWatch(Window window, pid_t pid);
  ~PingWatch();
  PingWatch(const PingWatch&) = delete;
  PingWatch& operator=(const PingWatch&) = delete;

  // Stops asking and returns the worst answer time; a question still unanswered counts with its age, up to
  // the moment the window was destroyed if it was.
  std::chrono::microseconds stop_asking();
  // The largest resident size sampled so far, in KiB.
  std::uint64_t peak_sampled_kib() const noexcept { return peak_.load(); }

 private:
  void run();
  void answered(long serial, Clock::time_point when);

  testing::X11Display connection_;
  Display* display_;
  Window window_;
  pid_t pid_;
  std::atomic<bool> asking_{true};
  std::atomic<bool> running_{true};
  std::atomic<std::uint64_t> peak_{0};
  std::mutex mutex_;
  // Questions by serial (the index), the time each went out, and whether it was answered.
  std::vector<Clock::time_point> sent_;
  std::vector<bool> answered_;
  std::chrono::microseconds worst_{0};
  std::optional<Clock::time_point> destroyed_;
  std::thread thread_;
};

}  // namespace orvelle::bench
