/*
 * Watches one window's UI loop from a thread of its own while sampling the owning process's
 * memory. The constructor selects root-window substructure events on a private connection and
 * starts run(), which loops until the destructor clears running_. Each pass sends a _NET_WM_PING
 * when one is due, samples the resident size when due, drains the connection's events to record
 * answers or the window's destruction, and then waits on the connection until the next due time.
 * The caller's thread reads results through stop_asking() and peak_sampled_kib(), and mutex_
 * guards the question records that both threads share.
 */
#include "ping_watch.hpp"

#include <algorithm>
#include <stdexcept>

#include "shell_process.hpp"

namespace orvelle::bench {

// connection_ is declared before display_, so it is built first and display_ can take its Display.
PingWatch::PingWatch(Window window, pid_t pid)
    : display_(connection_.display()), window_(window), pid_(pid) {
  // Throwing here happens before the thread exists, so no thread is left unjoined.
  if (!display_) throw std::runtime_error{"no X server answers on the display"};
  // Only the window manager may select SubstructureRedirect; SubstructureNotify is enough to see the
  // answers, which the toolkit sends to the root window with both masks.
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  // The selection reaches the server before the first ping goes out, so no early answer is missed.
  XSync(display_, False);
  thread_ = std::thread([this] { run(); });
}

PingWatch::~PingWatch() {
  // run() sees this after its current wait, which never runs past the next 10 ms sample.
  running_ = false;
  thread_.join();
}

std::chrono::microseconds PingWatch::stop_asking() {
  asking_ = false;
  const std::lock_guard lock{mutex_};
  auto worst = worst_;
  // Unanswered ages stop at destruction: sent at 100 ms, destroyed at 130 ms and stopped at 500 ms
  // counts 30 ms.
  const auto now = destroyed_.value_or(Clock::now());
  for (std::size_t serial = 0; serial < sent_.size(); ++serial) {
    if (!answered_[serial]) {
      worst = std::max(worst, std::chrono::duration_cast<std::chrono::microseconds>(now - sent_[serial]));
    }
  }
  return worst;
}

void PingWatch::answered(long serial, Clock::time_point when) {
  const std::lock_guard lock{mutex_};
  // The serial comes back from the client, so values outside the recorded range are ignored.
  if (serial < 0 || static_cast<std::size_t>(serial) >= sent_.size()) return;
  const auto index = static_cast<std::size_t>(serial);
  // A repeated answer does not count a second time.
  if (answered_[index]) return;
  answered_[index] = true;
  worst_ = std::max(worst_, std::chrono::duration_cast<std::chrono::microseconds>(when - sent_[index]));
}

void PingWatch::run() {
  const Window root = DefaultRootWindow(display_);
  const Atom protocols = XInternAtom(display_, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display_, "_NET_WM_PING", False);
  constexpr std::chrono::milliseconds kSampleInterval{10};
  auto nextPing = Clock::now();
  auto nextSample = nextPing;
  while (running_) {
    const auto now = Clock::now();
    if (asking_ && now >= nextPing) {
      long serial = 0;
      {
        const std::lock_guard lock{mutex_};
        // The serial is the question's index in sent_ and answered_.
        serial = static_cast<long>(sent_.size());
        sent_.push_back(Clock::now());
        answered_.push_back(false);
      }
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window_;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(ping);
      // Where a window manager puts its timestamp: the toolkit sends it back unchanged.
      event.xclient.data.l[1] = serial;
      event.xclient.data.l[2] = static_cast<long>(window_);
      XSendEvent(display_, window_, False, NoEventMask, &event);
      XFlush(display_);
      // A late loop does not catch up in a burst: with nextPing at 100 ms and now at 117 ms, the
      // next ping is due at 117 ms, not 105 ms.
      nextPing = std::max(nextPing + kInterval, now);
    }
    if (now >= nextSample) {
      if (const auto resident = resident_size(pid_)) peak_ = std::max(peak_.load(), resident->currentKib);
      nextSample = std::max(nextSample + kSampleInterval, now);
    }
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      // An answer is the same message addressed to the root, carrying the ping atom and this
      // window in l[2].
      if (event.type == ClientMessage && event.xclient.window == root && event.xclient.message_type == protocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == ping &&
          static_cast<Window>(event.xclient.data.l[2]) == window_) {
        answered(event.xclient.data.l[1], Clock::now());
      } else if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
        // Once the window is gone, no more questions are sent.
        asking_ = false;
        const std::lock_guard lock{mutex_};
        destroyed_ = Clock::now();
      }
    }
    // While not asking, only the samples set the wake-up time.
    const auto wake = asking_ ? std::min(nextPing, nextSample) : nextSample;
    connection_.wait_readable(std::chrono::duration_cast<std::chrono::microseconds>(wake - Clock::now()));
  }
}

}  // namespace orvelle::bench
