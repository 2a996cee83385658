/*
 * Gives a test a client connection to the X display, used to find a process's top-level window by
 * title and then inspect or close it as a window manager would. The constructor connects, retrying
 * for up to ten seconds, and installs an error handler that swallows X errors, so a query about a
 * window that has just gone does not end the process. wait_for_window calls find repeatedly. find
 * walks the root's children and matches each viewable one on pid_of and title_of, both built on
 * read_property. Between looks it drains events and polls the connection until the bound runs out.
 * Every method uses display_ directly, so callers check connected() first.
 */
#include "x11_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace orvelle::entry::testing {
namespace {

// One property of a window, as the server holds it.
struct Property {
  Atom type = None;
  int format = 0;
  // Raw item bytes; for format 32 each item takes sizeof(long) bytes, so one 32-bit item is 8
  // bytes on a 64-bit build.
  std::vector<unsigned char> bytes;
  unsigned long items = 0;
};

std::optional<Property> read_property(Display* display, Window window, Atom name) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Asks for up to 1024 32-bit units from offset 0, of any type; a value longer than that comes
  // back cut short. Success with type None means the window has no such property.
  if (XGetWindowProperty(display, window, name, 0, 1024, False, AnyPropertyType, &type, &format, &items, &after,
                         &data) != Success ||
      type == None) {
    if (data) XFree(data);
    return std::nullopt;
  }
  // Items of format 32 come as longs.
  const std::size_t width = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
  // Copies items × width bytes, e.g. a 12-character 8-bit title gives 12 bytes.
  Property p{type, format, std::vector<unsigned char>(data, data + items * width), items};
  XFree(data);
  return p;
}

// Windows of other clients come and go while they are looked at; a request about one that has gone is
// no failure of the test.
int ignore_error(Display*, XErrorEvent*) { return 0; }

// The server resets when its last client leaves, and refuses connections while it does.
Display* connect(std::chrono::milliseconds bound) {
  // Retries every 50 ms until a connection opens or the bound passes, then returns whatever it
  // has, possibly nullptr.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  Display* display = XOpenDisplay(nullptr);
  while (display == nullptr && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds{50});
    display = XOpenDisplay(nullptr);
  }
  return display;
}

}  // namespace

// Xlib's error handler is process-wide, so it is set even when the connection failed and stays set
// after this session ends.
X11Session::X11Session() : display_(connect(std::chrono::seconds{10})) { XSetErrorHandler(&ignore_error); }

X11Session::~X11Session() {
  if (display_) XCloseDisplay(display_);
}

std::optional<std::string> X11Session::title_of(Window window) {
  const auto title = read_property(display_, window, XInternAtom(display_, "_NET_WM_NAME", False));
  // _NET_WM_NAME is preferred; if it is missing or not 8-bit, WM_NAME is tried, and nullopt means
  // neither gave 8-bit text.
  if (title && title->format == 8) return std::string(title->bytes.begin(), title->bytes.end());
  const auto legacy = read_property(display_, window, XA_WM_NAME);
  if (legacy && legacy->format == 8) return std::string(legacy->bytes.begin(), legacy->bytes.end());
  return std::nullopt;
}

std::optional<pid_t> X11Session::pid_of(Window window) {
  const auto pid = read_property(display_, window, XInternAtom(display_, "_NET_WM_PID", False));
  // The pid must be exactly one 32-bit item; anything else leaves the owner unknown, so find never
  // matches the window.
  if (!pid || pid->format != 32 || pid->items != 1) return std::nullopt;
  return static_cast<pid_t>(*reinterpret_cast<const long*>(pid->bytes.data()));
}

std::optional<Window> X11Session::find(pid_t pid, const std::string& title) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  // Only direct children of the root are searched, so a window the window manager has put inside a
  // frame is not found here.
  if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    // The title is read only when the pid already matches, and the first viewable match ends the
    // loop.
    if (pid_of(children[i]) == pid && title_of(children[i]) == title) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

std::optional<Window> X11Session::wait_for_window(pid_t pid, const std::string& title,
                                                  std::chrono::milliseconds bound) {
  // Every top-level window that is mapped or changes a property wakes the wait.
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (true) {
    // Looks before waiting, so a window that is already shown returns without any event.
    if (auto window = find(pid, title)) return window;
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      // Each new child of the root also gets PropertyChangeMask, so a later pid or title set on it
      // wakes the poll; the events are only drained, never inspected.
      if (event.type == CreateNotify) XSelectInput(display_, event.xcreatewindow.window, PropertyChangeMask);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{.fd = ConnectionNumber(display_), .events = POLLIN, .revents = 0};
    (void)::poll(&ready, 1, static_cast<int>(left.count()));
  }
}

bool X11Session::accepts_close_request(Window window) {
  Atom* protocols = nullptr;
  int count = 0;
  // A window without WM_PROTOCOLS reports false.
  if (!XGetWMProtocols(display_, window, &protocols, &count)) return false;
  const Atom close = XInternAtom(display_, "WM_DELETE_WINDOW", False);
  bool accepts = false;
  for (int i = 0; i < count; ++i) accepts = accepts || protocols[i] == close;
  XFree(protocols);
  return accepts;
}

bool X11Session::asks_for_state(Window window, const std::string& state) {
  const auto states = read_property(display_, window, XInternAtom(display_, "_NET_WM_STATE", False));
  if (!states || states->format != 32) return false;
  const Atom wanted = XInternAtom(display_, state.c_str(), False);
  const auto* atoms = reinterpret_cast<const long*>(states->bytes.data());
  // _NET_WM_STATE holds atoms as longs; e.g. a list holding the atom for _NET_WM_STATE_MODAL
  // matches the request "_NET_WM_STATE_MODAL".
  return std::find(atoms, atoms + states->items, static_cast<long>(wanted)) != atoms + states->items;
}

void X11Session::request_close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // Sent straight to the window with an empty event mask, so only its owner receives it; XFlush
  // pushes it out now, because nothing else on this connection may flush it.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

}  // namespace orvelle::entry::testing
