/*
 * Finds, waits for and closes the shell's top-level windows the way a window manager would, and
 * here also implements PingWatch on such connections. connect() enables Xlib threading once,
 * installs an error handler that ignores errors, and opens the display named by the environment.
 * collect() walks the window tree from the root. A viewable window carrying _NET_WM_PID is a
 * client window and is kept when its pid matches and it is not override-redirect; a window without
 * the property is searched below, down to kFrameDepth levels. wait_for_window() alternates that
 * scan with draining events and short waits until the title matches or the deadline passes.
 * request_close() sends WM_DELETE_WINDOW.
 */
#include "x11_client.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <stdexcept>

#include "shell_process.hpp"

namespace orvelle::bench {
namespace {

// At most 1024 32-bit units are requested. A missing property (type None) or one of another format
// gives nullopt, and `items` receives the number of items read.
std::optional<std::vector<unsigned char>> read_property(Display* display, Window window, Atom name, int format,
                                                        unsigned long& items) {
  Atom type = None;
  int actual = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, window, name, 0, 1024, False, AnyPropertyType, &type, &actual, &items, &after,
                         &data) != Success ||
      type == None || actual != format) {
    if (data) XFree(data);
    return std::nullopt;
  }
  // Items of format 32 come as longs.
  const std::size_t width = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
  std::vector<unsigned char> bytes(data, data + items * width);
  XFree(data);
  return bytes;
}

std::optional<pid_t> pid_of(Display* display, Window window) {
  unsigned long items = 0;
  const auto bytes = read_property(display, window, XInternAtom(display, "_NET_WM_PID", False), 32, items);
  // A property holding anything but exactly one item is treated as having no pid.
  if (!bytes || items != 1) return std::nullopt;
  long pid = 0;
  std::copy_n(bytes->data(), sizeof pid, reinterpret_cast<unsigned char*>(&pid));
  return static_cast<pid_t>(pid);
}

std::string title_of(Display* display, Window window) {
  unsigned long items = 0;
  auto bytes = read_property(display, window, XInternAtom(display, "_NET_WM_NAME", False), 8, items);
  // Without _NET_WM_NAME, WM_NAME is read; the result is empty when neither is set.
  if (!bytes) bytes = read_property(display, window, XA_WM_NAME, 8, items);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string{};
}

// Windows of the shell come and go while they are looked at; a request about one that has gone is no
// failure of the benchmark.
int ignore_error(Display*, XErrorEvent*) { return 0; }

Display* connect() {
  // This function-local static runs XInitThreads once, before the first display this process opens
  // through here.
  static const bool threaded = XInitThreads() != 0;
  (void)threaded;
  // The handler applies to the whole process, so errors on every connection are ignored from now
  // on.
  XSetErrorHandler(&ignore_error);
  // nullptr opens the display named by DISPLAY.
  Display* display = XOpenDisplay(nullptr);
  if (!display) throw std::runtime_error{"no X server answers on the display"};
  return display;
}

void wait_readable(Display* display, std::chrono::microseconds bound) {
  pollfd ready{.fd = ConnectionNumber(display), .events = POLLIN, .revents = 0};
  // A negative bound becomes 0 and the rest is rounded up, so 1.2 ms polls for 2 ms; data on the
  // socket ends the wait earlier.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(bound, std::chrono::microseconds{0}));
  (void)::poll(&ready, 1, static_cast<int>(ms.count()));
}

}  // namespace

X11Client::X11Client() : display_(connect()) {}

X11Client::~X11Client() { XCloseDisplay(display_); }

std::vector<TopLevel> X11Client::top_levels(pid_t pid) {
  std::vector<TopLevel> found;
  collect(DefaultRootWindow(display_), pid, 0, found);
  return found;
}

void X11Client::collect(Window parent, pid_t pid, int depth, std::vector<TopLevel>& found) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // A window that vanished mid-walk fails the query, and its subtree is skipped.
  if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    // Windows that are unmapped, not viewable, or already gone are passed over.
    if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    // A window with a pid is never searched deeper, whether or not it belongs to `pid`.
    if (const auto owner = pid_of(display_, children[i])) {
      // Menus and tooltips are no windows a user closes.
      if (*owner == pid && !attributes.override_redirect) {
        found.push_back({children[i], title_of(display_, children[i])});
      }
    } else if (depth < kFrameDepth) {
      collect(children[i], pid, depth + 1, found);
    }
  }
  // XQueryTree allocates the child list, which Xlib's XFree releases.
  if (children) XFree(children);
}

std::optional<Window> X11Client::wait_for_window(pid_t pid, std::string_view title, Clock::time_point deadline) {
  // Every top-level window that is mapped or changes a property wakes the wait.
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  while (true) {
    for (const auto& top : top_levels(pid)) {
      if (top.title == title) return top.window;
    }
    // Events are only drained here, which empties the queue so the wait below can block; the next
    // scan does the matching. New windows get PropertyChangeMask, so a later title or pid also
    // wakes the wait.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == CreateNotify) XSelectInput(display_, event.xcreatewindow.window, PropertyChangeMask);
    }
    const auto now = Clock::now();
    // The deadline is checked after a scan, so a window already present at the deadline is still
    // returned.
    if (now >= deadline) return std::nullopt;
    // A bounded wait, so a window whose creation this connection missed is found by the next look.
    wait_readable(display_, std::min<std::chrono::microseconds>(
                                std::chrono::duration_cast<std::chrono::microseconds>(deadline - now),
                                std::chrono::milliseconds{20}));
  }
}

// The shell receives the same close request a window manager sends when the user closes the
// window, with CurrentTime as its timestamp.
void X11Client::request_close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

// This constructor owns a raw connection from connect(), which the destructor closes.
PingWatch::PingWatch(Window window, pid_t pid) : display_(connect()), window_(window), pid_(pid) {
  // Only the window manager may select SubstructureRedirect; SubstructureNotify is enough to see the
  // answers, which the toolkit sends to the root window with both masks.
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  // The root selection reaches the server before the thread sends its first ping.
  XSync(display_, False);
  thread_ = std::thread([this] { run(); });
}

PingWatch::~PingWatch() {
  running_ = false;
  // The thread uses display_ until it ends, so it is joined before the connection is closed.
  thread_.join();
  XCloseDisplay(display_);
}

std::chrono::microseconds PingWatch::stop_asking() {
  asking_ = false;
  const std::lock_guard lock{mutex_};
  auto worst = worst_;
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
  // A serial outside the recorded range is ignored, because the value comes back from the client.
  if (serial < 0 || static_cast<std::size_t>(serial) >= sent_.size()) return;
  const auto index = static_cast<std::size_t>(serial);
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
        // The new entry's index doubles as the serial sent in the timestamp slot.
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
      // When the loop runs late, the schedule restarts from now rather than sending the missed
      // pings at once.
      nextPing = std::max(nextPing + kInterval, now);
    }
    if (now >= nextSample) {
      // A process that has ended and has no memory lines is simply not sampled.
      if (const auto resident = resident_size(pid_)) peak_ = std::max(peak_.load(), resident->currentKib);
      nextSample = std::max(nextSample + kSampleInterval, now);
    }
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == ClientMessage && event.xclient.window == root && event.xclient.message_type == protocols &&
          static_cast<Atom>(event.xclient.data.l[0]) == ping &&
          static_cast<Window>(event.xclient.data.l[2]) == window_) {
        answered(event.xclient.data.l[1], Clock::now());
      } else if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
        // The window's destruction ends asking, and its time caps the ages stop_asking() counts.
        asking_ = false;
        const std::lock_guard lock{mutex_};
        destroyed_ = Clock::now();
      }
    }
    const auto wake = asking_ ? std::min(nextPing, nextSample) : nextSample;
    // wait_readable clamps an overdue wake-up to 0, so the loop polls without blocking.
    wait_readable(display_, std::chrono::duration_cast<std::chrono::microseconds>(wake - Clock::now()));
  }
}

}  // namespace orvelle::bench
