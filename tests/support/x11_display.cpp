/*
 * Gives tests and benchmarks a client connection to the X display, used to find a process's
 * windows, wait for one by title, and inspect or close it as a window manager would. connect sets
 * up Xlib threading once per process, installs an error handler that swallows X errors, and
 * retries the connection. top_levels walks down from the root through collect. collect keeps each
 * viewable, non-override-redirect window that carries the process's pid, and descends through
 * unowned windows such as a manager's frames down to kFrameDepth. wait_for_window repeats that
 * walk against an absolute deadline, and between looks it sleeps in wait_readable for at most 20
 * ms.
 */
#include "x11_display.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <thread>

namespace orvelle::testing {
namespace {

// One property of a window, as the server holds it.
struct Property {
  int format = 0;
  std::vector<unsigned char> bytes;
  unsigned long items = 0;
};

std::optional<Property> read_property(Display* display, Window window, Atom name) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Reads up to 1024 32-bit units of any type from offset 0; success with type None means the
  // property is absent.
  if (XGetWindowProperty(display, window, name, 0, 1024, False, AnyPropertyType, &type, &format, &items, &after,
                         &data) != Success ||
      type == None) {
    if (data) XFree(data);
    return std::nullopt;
  }
  // Items of format 32 come as longs.
  const std::size_t width = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
  // Copies items × width bytes; for format 32 each item is a long, so one pid is 8 bytes on a
  // 64-bit build.
  Property p{format, std::vector<unsigned char>(data, data + items * width), items};
  XFree(data);
  return p;
}

std::optional<pid_t> pid_of(Display* display, Window window) {
  const auto pid = read_property(display, window, XInternAtom(display, "_NET_WM_PID", False));
  if (!pid || pid->format != 32 || pid->items != 1) return std::nullopt;
  long value = 0;
  // Copies sizeof(long) bytes, the full width of the single format-32 item, into value.
  std::copy_n(pid->bytes.data(), sizeof value, reinterpret_cast<unsigned char*>(&value));
  return static_cast<pid_t>(value);
}

std::string title_of(Display* display, Window window) {
  auto title = read_property(display, window, XInternAtom(display, "_NET_WM_NAME", False));
  if (!title || title->format != 8) title = read_property(display, window, XA_WM_NAME);
  // A window with no 8-bit title gets "", which matches a requested title of "".
  return title && title->format == 8 ? std::string(title->bytes.begin(), title->bytes.end()) : std::string{};
}

// Windows of other clients come and go while they are looked at; a request about one that has gone is no
// failure of the watcher.
int ignore_error(Display*, XErrorEvent*) { return 0; }

Display* connect(std::chrono::milliseconds retry) {
  // Benchmarks watch from more than one thread, each on a connection of its own.
  static const bool threaded = XInitThreads() != 0;
  (void)threaded;
  // The handler is process-wide, and it is reinstalled before every connection attempt.
  XSetErrorHandler(&ignore_error);
  const auto deadline = X11Display::Clock::now() + retry;
  Display* display = XOpenDisplay(nullptr);
  // Retries every 50 ms until retry passes; the result is null when no connection opened.
  while (display == nullptr && X11Display::Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds{50});
    display = XOpenDisplay(nullptr);
  }
  return display;
}

}  // namespace

X11Display::X11Display(std::chrono::milliseconds retry) : display_(connect(retry)) {}

X11Display::~X11Display() {
  if (display_) XCloseDisplay(display_);
}

std::vector<X11Display::TopLevel> X11Display::top_levels(pid_t pid) {
  std::vector<TopLevel> found;
  collect(DefaultRootWindow(display_), pid, 0, found);
  return found;
}

void X11Display::collect(Window parent, pid_t pid, int depth, std::vector<TopLevel>& found) {
  Window root = 0;
  Window up = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // A failed query, e.g. on a window that has just gone, ends this branch with nothing added.
  if (!XQueryTree(display_, parent, &root, &up, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    // A window with a pid is a client's own and is never descended into. A window without a pid
    // may be a frame, so it is searched while depth is below kFrameDepth, with the root's children
    // at depth 0.
    if (const auto owner = pid_of(display_, children[i])) {
      // Menus and tooltips are no windows a user closes.
      if (*owner == pid && !attributes.override_redirect) {
        found.push_back({children[i], title_of(display_, children[i])});
      }
    } else if (depth < kFrameDepth) {
      collect(children[i], pid, depth + 1, found);
    }
  }
  if (children) XFree(children);
}

std::optional<Window> X11Display::wait_for_window(pid_t pid, std::string_view title, Clock::time_point deadline) {
  // Every top-level window that is mapped or changes a property wakes the wait.
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  while (true) {
    // Titles must match exactly; the first match in the tree query's order wins.
    for (const auto& top : top_levels(pid)) {
      if (top.title == title) return top.window;
    }
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == CreateNotify) XSelectInput(display_, event.xcreatewindow.window, PropertyChangeMask);
    }
    const auto now = Clock::now();
    // The deadline is absolute, so several waits given the same deadline share one budget.
    if (now >= deadline) return std::nullopt;
    // A bounded wait, so a window whose creation this connection missed is found by the next look.
    wait_readable(std::min<std::chrono::microseconds>(
        std::chrono::duration_cast<std::chrono::microseconds>(deadline - now), std::chrono::milliseconds{20}));
  }
}

bool X11Display::accepts_close_request(Window window) {
  Atom* protocols = nullptr;
  int count = 0;
  if (!XGetWMProtocols(display_, window, &protocols, &count)) return false;
  const Atom close = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  // Without WM_DELETE_WINDOW among the protocols, request_close would have nothing the window
  // promises to handle.
  const bool accepts = std::find(protocols, protocols + count, close) != protocols + count;
  XFree(protocols);
  return accepts;
}

bool X11Display::asks_for_state(Window window, const std::string& state) {
  const auto states = read_property(display_, window, XInternAtom(display_, "_NET_WM_STATE", False));
  if (!states || states->format != 32) return false;
  const Atom wanted = XInternAtom(display_, state.c_str(), False);
  const auto* atoms = reinterpret_cast<const long*>(states->bytes.data());
  // items counts atoms, each stored as a long, so the search spans exactly the returned list.
  return std::find(atoms, atoms + states->items, static_cast<long>(wanted)) != atoms + states->items;
}

void X11Display::request_close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // Goes only to the window's owner, with an empty mask; the flush sends it at once.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

void X11Display::wait_readable(std::chrono::microseconds bound) {
  pollfd ready{.fd = ConnectionNumber(display_), .events = POLLIN, .revents = 0};
  // Negative bounds clamp to 0, and rounding up keeps a remainder such as 300 µs from becoming a 0
  // ms poll that returns at once; 300 µs waits 1 ms.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(bound, std::chrono::microseconds{0}));
  (void)::poll(&ready, 1, static_cast<int>(ms.count()));
}

}  // namespace orvelle::testing
