/*
 * One shell window: a GTK toplevel holding a vertical box with the WebKit web view, plus the
 * window's recovery, navigation, dialogs, downloads and menu helpers. The constructor applies the
 * plan's settings, assembles the widgets and connects the destroy, key, user-message and load
 * signals; open() or open_for_page() then shows it. Most signal handlers call back into the
 * Application through its failure trap, and destruction reports there so the application can drop
 * the window.
 */
#include "shell/gtk/run/window.hpp"

#include <algorithm>

#include "shell/core/bridge/protocol_names.hpp"
#include "shell/gtk/run/application.hpp"

namespace orvelle::shell::gtk {
namespace {

// Channels from 0 to 255 are scaled to GDK's 0 to 1 range: 255 gives 1.0, 128 about 0.502.
GdkRGBA to_gdk(const context::RgbaColor& c) {
  return GdkRGBA{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
}

// A new web view, held by the caller, with the window's settings; or a view that shares them with
// `related`, as the engine asks for a page that opens a window. The web process extension runs the
// start-up script in every top-level document.
WebKitWebView* new_view(const WindowPlan& plan, WebKitWebContext* context, WebKitWebView* related) {
  // A related view is built by the engine from the related one, so the plan's settings and the
  // given context go unused for it. g_object_ref_sink turns the floating reference into the one
  // the caller holds.
  if (related) return WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_related_view(related)));
  const context::WindowSettings& s = plan.settings;
  auto content = adopt(webkit_user_content_manager_new());

  auto settings = adopt(webkit_settings_new());
  // Absent, the developer tools stay closed: the product ships without them.
  webkit_settings_set_enable_developer_extras(settings.get(), s.devtools.value_or(false));
  webkit_settings_set_enable_javascript(settings.get(), !s.javascriptDisabled);
  if (s.userAgent) webkit_settings_set_user_agent(settings.get(), s.userAgent->c_str());
  return WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                        "user-content-manager", content.get(), "settings",
                                                        settings.get(), nullptr)));
}

}  // namespace

// view_ is made from plan_ after plan_ has been moved in, and dialogs_ and downloads_ take the
// window and view already made, so the member order matters.
ShellWindow::ShellWindow(Application& app, WindowPlan plan, WebKitWebContext* context, WebKitWebView* related)
    : app_(app),
      plan_(std::move(plan)),
      toplevel_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      view_(new_view(plan_, context, related)),
      box_(GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))),
      recovery_(*this),
      navigation_(*this),
      dialogs_(window(), view()),
      downloads_(window(), app.save_dialog_turn()),
      menu_(*this) {
  apply_settings();
  // Packed at the end with expand and fill, the view takes all of the box's spare space.
  gtk_box_pack_end(box_, GTK_WIDGET(view()), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window()), GTK_WIDGET(box_));
  destroyed_ = connect(window(), "destroy", &ShellWindow::on_destroy, this);
  keys_ = connect(window(), "key-press-event", &ShellWindow::on_key_press, this);
  messages_ = connect(view(), "user-message-received", &ShellWindow::on_user_message, this);
  loads_ = connect(view(), "load-changed", &ShellWindow::on_load_changed, this);
  menu_.show();
}

ShellWindow::~ShellWindow() = default;

void ShellWindow::apply_settings() {
  const context::WindowSettings& s = plan_.settings;
  GtkWindow* w = window();
  GtkWidget* widget = GTK_WIDGET(w);
  gtk_window_set_title(w, s.title.c_str());
  gtk_window_set_default_size(w, static_cast<gint>(s.width), static_cast<gint>(s.height));
  // The minimum size is set on the view, not the window; -1 leaves that side unset.
  gtk_widget_set_size_request(GTK_WIDGET(view()), s.minWidth ? static_cast<gint>(*s.minWidth) : -1,
                              s.minHeight ? static_cast<gint>(*s.minHeight) : -1);
  // When only one maximum is given, the other side gets G_MAXSHORT: maxWidth 800 with no maxHeight
  // gives hints of 800 × 32767.
  if (s.maxWidth || s.maxHeight) {
    GdkGeometry hints{};
    hints.max_width = s.maxWidth ? static_cast<gint>(*s.maxWidth) : G_MAXSHORT;
    hints.max_height = s.maxHeight ? static_cast<gint>(*s.maxHeight) : G_MAXSHORT;
    gtk_window_set_geometry_hints(w, nullptr, &hints, GDK_HINT_MAX_SIZE);
  }
  // An explicit position wins over centring; windows opened by pages lose their position, so they
  // centre only when the opener's plan asks for it.
  if (plan_.position) {
    gtk_window_move(w, static_cast<gint>(plan_.position->x), static_cast<gint>(plan_.position->y));
  } else if (s.center) {
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  }
  gtk_window_set_resizable(w, s.resizable);
  gtk_window_set_deletable(w, s.closable);
  gtk_window_set_decorated(w, s.decorations);
  gtk_window_set_keep_above(w, s.alwaysOnTop);
  gtk_window_set_keep_below(w, s.alwaysOnBottom);
  gtk_window_set_skip_taskbar_hint(w, s.skipTaskbar);
  gtk_window_set_accept_focus(w, s.focusable);
  gtk_window_set_focus_on_map(w, s.focus);
  if (s.visibleOnAllWorkspaces) gtk_window_stick(w);
  if (s.maximized) gtk_window_maximize(w);
  if (s.fullscreen) gtk_window_fullscreen(w);
  if (s.parent) {
    if (const ShellWindow* parent = app_.find(*s.parent)) gtk_window_set_transient_for(w, parent->window());
  }
  // The dark preference lives on the default GtkSettings and every window shares it, so the last
  // window that applies a theme sets it for all of them.
  if (s.theme) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 *s.theme == context::WindowTheme::Dark, nullptr);
  }
  // Transparency takes the screen's RGBA visual when there is one, app painting and a fully clear
  // view background; a background colour is used only when the window is not transparent.
  if (s.transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
      gtk_widget_set_visual(widget, visual);
    }
    gtk_widget_set_app_paintable(widget, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view(), &clear);
  } else if (s.backgroundColor) {
    const GdkRGBA color = to_gdk(*s.backgroundColor);
    webkit_web_view_set_background_color(view(), &color);
  }
  if (!s.dragDropEnabled) gtk_drag_dest_unset(GTK_WIDGET(view()));
  const auto& icon = app_.plan().windowIcon;
  // Same length check as Application::icon_address: the RGBA bytes must cover width × height × 4,
  // or the window gets no custom icon.
  if (icon && icon->rgba.size() >= std::size_t{4} * icon->width * icon->height) {
    const GBytesPtr bytes{g_bytes_new_static(icon->rgba.data(), icon->rgba.size())};
    auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                  static_cast<int>(icon->width), static_cast<int>(icon->height),
                                                  static_cast<int>(icon->width * 4)));
    gtk_window_set_icon(w, pixbuf.get());
  }
}

// Loading starts before showing. A window planned invisible still has its box shown, so showing
// the window later displays the content.
void ShellWindow::open() {
  webkit_web_view_load_uri(view(), plan_.address.c_str());
  if (plan_.settings.visible) {
    gtk_widget_show_all(GTK_WIDGET(window()));
  } else {
    gtk_widget_show_all(GTK_WIDGET(box_));
  }
}

void ShellWindow::open_for_page() {
  // A window that a page opened may be closed by its page, as a sign-in window closes itself when done.
  closeRequests_ = connect(view(), "close", +[](WebKitWebView*, gpointer window) {
    gtk_window_close(static_cast<GtkWindow*>(window));
  }, window());
  gtk_widget_show_all(GTK_WIDGET(window()));
}

void ShellWindow::on_destroy(GtkWidget*, gpointer self) {
  // window_destroyed erases this ShellWindow from the application, so nothing may touch `w` once
  // the guarded call returns.
  auto* w = static_cast<ShellWindow*>(self);
  // This goes with it.
  w->app_.trap().guarded([w] { w->app_.window_destroyed(*w); });
}

void ShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // From the commit on, the web view shows another document: what the one before set up goes with it, and
  // the failure page's retries learn whether it is the document on show.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* w = static_cast<ShellWindow*>(self);
  w->app_.trap().guarded([w] {
    w->app_.document_replaced(*w);
    w->recovery_.committed();
    w->dialogs_.document_replaced();
  });
}

// Returning TRUE marks an invoke message as handled; a message with any other name returns FALSE,
// so it is left for other handlers.
gboolean ShellWindow::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
  if (webkit_user_message_get_name(message) != bridge::kInvokeMessage) return FALSE;
  auto* w = static_cast<ShellWindow*>(self);
  w->app_.trap().guarded([w, message] {
    w->app_.intake().take(message, w->label(), w->recovery_.sender_instead());
  });
  return TRUE;
}

// Reload keys are checked before zoom keys; a key that either one claims stops there, and any
// other key goes on to the view.
gboolean ShellWindow::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  const auto* w = static_cast<ShellWindow*>(self);
  return w->reload_key(event) || w->zoom_key(event);
}

// Modifiers are masked to the accelerator set, so Caps Lock or Num Lock do not block a match. The
// key is lowered because Shift turns r into R, and that is what lets Ctrl+Shift+R match. F5 alone
// and Ctrl+R reload; Ctrl+Shift+R also bypasses the cache.
bool ShellWindow::reload_key(const GdkEventKey* event) const {
  constexpr guint kControl = GDK_CONTROL_MASK;
  constexpr guint kShift = GDK_SHIFT_MASK;
  const guint modifiers = event->state & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
  const guint key = gdk_keyval_to_lower(event->keyval);
  if ((key == GDK_KEY_F5 && modifiers == 0) || (key == GDK_KEY_r && modifiers == kControl)) {
    webkit_web_view_reload(view());
    return true;
  }
  if (key == GDK_KEY_r && modifiers == (kControl | kShift)) {
    webkit_web_view_reload_bypass_cache(view());
    return true;
  }
  return false;
}

// Zooming needs the hotkeys enabled and Control held, and other modifiers are not checked. Each
// step multiplies or divides by 1.1 within 0.25 to 5.0: from 1.0, plus gives 1.1 then 1.21, and
// from 4.8 plus stops at 5.0. Control with 0 resets to 1.0.
bool ShellWindow::zoom_key(const GdkEventKey* event) const {
  if (!plan_.settings.zoomHotkeysEnabled || (event->state & GDK_CONTROL_MASK) == 0) return false;
  const double zoom = webkit_web_view_get_zoom_level(view());
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      webkit_web_view_set_zoom_level(view(), std::min(zoom * 1.1, 5.0));
      return true;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      webkit_web_view_set_zoom_level(view(), std::max(zoom / 1.1, 0.25));
      return true;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      webkit_web_view_set_zoom_level(view(), 1.0);
      return true;
    default:
      return false;
  }
}

}  // namespace orvelle::shell::gtk
