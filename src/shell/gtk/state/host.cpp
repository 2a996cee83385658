// What the command groups read of the running windows, monitors and web views. GTK works in logical
// pixels; the groups report physical ones.

#include <cmath>

#include "shell/core/bridge/protocol_names.hpp"
#include "shell/gtk/policy/theme.hpp"
#include "shell/gtk/run/application.hpp"

namespace orvelle::shell::gtk {
namespace {

// A position is the logical value times the integer scale factor, with its sign kept, so a monitor
// left of the primary stays negative: x = -960 at scale 2 gives -1920.
std::int32_t physical(int logical, int scale) { return logical * scale; }
// A size below zero is clamped to 0 before scaling, so -5 gives 0 and 640 at scale 2 gives 1280.
std::uint32_t physical_size(int logical, int scale) {
  return static_cast<std::uint32_t>(std::max(logical, 0) * scale);
}

// Geometry and work area are both scaled by this monitor's own factor, so 1920x1080 logical at
// scale 2 reports 3840x2160; the name stays empty when GDK knows no model.
MonitorInfo describe(GdkMonitor* monitor) {
  const int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle geometry{};
  GdkRectangle workArea{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &workArea);
  MonitorInfo info;
  if (const char* model = gdk_monitor_get_model(monitor)) info.name = model;
  info.position = {physical(geometry.x, scale), physical(geometry.y, scale)};
  info.size = {physical_size(geometry.width, scale), physical_size(geometry.height, scale)};
  info.workAreaPosition = {physical(workArea.x, scale), physical(workArea.y, scale)};
  info.workAreaSize = {physical_size(workArea.width, scale), physical_size(workArea.height, scale)};
  info.scaleFactor = scale;
  return info;
}

GdkDisplay* display() { return gdk_display_get_default(); }

}  // namespace

// Labels come in the order of windows_.
std::vector<std::string> Application::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& w : windows_) labels.push_back(w->label());
  return labels;
}

// Unknown labels give nothing; sizes and positions are taken in logical pixels and scaled by the
// window widget's factor.
std::optional<WindowState> Application::window_state(std::string_view label) const {
  const ShellWindow* w = find(label);
  if (!w) return std::nullopt;
  GtkWindow* window = w->window();
  GtkWidget* widget = GTK_WIDGET(window);
  const int scale = gtk_widget_get_scale_factor(widget);
  WindowState state;
  // A window without a title reports an empty one.
  state.title = gtk_window_get_title(window) ? gtk_window_get_title(window) : "";
  int width = 0;
  int height = 0;
  // The outer size starts equal to the inner one and keeps that value when the window has no
  // native window to measure a frame from.
  gtk_window_get_size(window, &width, &height);
  state.innerSize = {physical_size(width, scale), physical_size(height, scale)};
  state.outerSize = state.innerSize;
  state.scaleFactor = scale;
  state.decorated = gtk_window_get_decorated(window);
  state.resizable = gtk_window_get_resizable(window);
  // These three flags come from the window's plan, not from GTK.
  state.maximizable = w->plan().settings.maximizable;
  state.minimizable = w->plan().settings.minimizable;
  state.closable = gtk_window_get_deletable(window);
  state.visible = gtk_widget_get_visible(widget);
  state.enabled = gtk_widget_get_sensitive(widget);
  state.focused = gtk_window_is_active(window);
  state.maximized = gtk_window_is_maximized(window);
  state.alwaysOnTop = w->plan().settings.alwaysOnTop;
  state.theme = shown_theme();
  // Before the window is realized there is no native window, so fullscreen, minimized, positions
  // and the current monitor keep their defaults.
  if (GdkWindow* native = gtk_widget_get_window(widget)) {
    const GdkWindowState flags = gdk_window_get_state(native);
    state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
    int x = 0;
    int y = 0;
    // The origin is the client area's corner in root coordinates; the frame extents below include
    // the decorations, so outer and inner positions differ by them.
    gdk_window_get_origin(native, &x, &y);
    state.innerPosition = {physical(x, scale), physical(y, scale)};
    GdkRectangle frame{};
    gdk_window_get_frame_extents(native, &frame);
    state.outerPosition = {physical(frame.x, scale), physical(frame.y, scale)};
    state.outerSize = {physical_size(frame.width, scale), physical_size(frame.height, scale)};
    if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display(), native)) {
      state.currentMonitor = describe(monitor);
    }
  }
  return state;
}

std::vector<MonitorInfo> Application::monitors() const {
  std::vector<MonitorInfo> list;
  const int count = gdk_display_get_n_monitors(display());
  for (int i = 0; i < count; ++i) list.push_back(describe(gdk_display_get_monitor(display(), i)));
  return list;
}

std::optional<MonitorInfo> Application::primary_monitor() const {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display());
  // A display without a window manager or a configured primary output names none: the first one stands in.
  if (!monitor && gdk_display_get_n_monitors(display()) > 0) monitor = gdk_display_get_monitor(display(), 0);
  if (!monitor) return std::nullopt;
  return describe(monitor);
}

// Each monitor is a half-open rectangle and the first match wins: with a monitor at x = -1920 and
// width 1920, x = -1 is on it and x = 0 is not. The unsigned sizes are widened to 64 bits so the
// sum stays signed.
std::optional<MonitorInfo> Application::monitor_at(PhysicalPosition point) const {
  for (auto& m : monitors()) {
    if (point.x >= m.position.x && point.y >= m.position.y &&
        point.x < m.position.x + static_cast<std::int64_t>(m.size.width) &&
        point.y < m.position.y + static_cast<std::int64_t>(m.size.height)) {
      return m;
    }
  }
  return std::nullopt;
}

// The pointer is scaled by the factor of the monitor under it, or by 1 when GDK finds none there.
std::optional<PhysicalPosition> Application::cursor_position() const {
  GdkSeat* seat = gdk_display_get_default_seat(display());
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return std::nullopt;
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  int scale = 1;
  if (GdkMonitor* monitor = gdk_display_get_monitor_at_point(display(), x, y)) {
    scale = gdk_monitor_get_scale_factor(monitor);
  }
  return PhysicalPosition{physical(x, scale), physical(y, scale)};
}

// False only when no window has the label; otherwise the window flips between maximized and not.
bool Application::toggle_maximize(std::string_view label) {
  const ShellWindow* w = find(label);
  if (!w) return false;
  if (gtk_window_is_maximized(w->window())) {
    gtk_window_unmaximize(w->window());
  } else {
    gtk_window_maximize(w->window());
  }
  return true;
}

// The allocation is relative to the view's parent, so a menu bar above the view shows up in y; the
// window's label serves as both the window and the webview name.
std::vector<WebviewState> Application::webviews() const {
  std::vector<WebviewState> list;
  for (const auto& w : windows_) {
    GtkWidget* view = GTK_WIDGET(w->view());
    const int scale = gtk_widget_get_scale_factor(view);
    GtkAllocation allocation{};
    gtk_widget_get_allocation(view, &allocation);
    const std::string& label = w->label();
    list.push_back(WebviewState{label, label, {physical(allocation.x, scale), physical(allocation.y, scale)},
                                {physical_size(allocation.width, scale), physical_size(allocation.height, scale)}});
  }
  return list;
}

// An unknown webview drops the notice; the message is sent without waiting for any reply.
void Application::notify_channel(std::string_view webview, ChannelStore::Channel channel) {
  const ShellWindow* w = find(webview);
  if (!w) return;
  // Only the number travels; the page fetches the data itself, as it fetches any channel data.
  WebKitUserMessage* message = webkit_user_message_new(bridge::kChannelMessage.data(), g_variant_new_uint32(channel));
  webkit_web_view_send_message_to_page(w->view(), message, nullptr, nullptr, nullptr);
}

}  // namespace orvelle::shell::gtk
