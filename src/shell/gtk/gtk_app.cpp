/*
 * Runs the shell's GTK backend. It builds windows and web views from the run plan, routes bridge
 * messages from pages to the call queue and sends back their replies, serves the app's own scheme,
 * and tears windows down. run() queues setup as an idle callback and enters gtk_main. Every
 * handler that enters through guarded turns a fatal failure into a loop stop, and run() raises
 * that failure again. Each Window is held in windows_ by unique_ptr, and its address is the user
 * data of its signals, so those signals must be disconnected before it is erased.
 */
#include "shell/gtk/gtk_app.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>

#include "assets/asset_access.hpp"
#include "platform/fatal.hpp"
#include "shell/core/bridge/protocol_names.hpp"
#include "shell/gtk/native_access.hpp"

namespace orvelle::shell::gtk {
namespace {

// Empty when program_file() finds no path; the text feeds the system environment given to the
// built-in groups.
std::optional<std::string> program_file_text() {
  const auto self = program_file();
  if (!self) return std::nullopt;
  return self->string();
}

using VariantPtr = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;
// What a call's texts view: the message's parameters, and the arguments' bytes within them.
struct MessageTexts {
  VariantPtr parameters;
  // The @ay value from g_variant_get is a new reference that this struct releases; the argument
  // bytes point into it.
  VariantPtr arguments;
};

// Maps 0–255 channels to GDK's 0.0–1.0 range: 255 gives 1.0 and 128 about 0.502.
GdkRGBA to_gdk(const context::RgbaColor& c) {
  return GdkRGBA{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
}

}  // namespace

// The initialisers read earlier members: startupScript_ reads builder_ and plan_, router_ takes
// state_, and calls_ takes router_ and uses worker_. The header's declaration order keeps each of
// these built before it is read. The startup script key falls back to the builder's key text.
GtkApp::GtkApp(Builder&& builder, RunPlan&& plan, std::filesystem::path extensionDirectory)
    : builder_(std::move(builder)),
      plan_(std::move(plan)),
      extensionDirectory_(std::move(extensionDirectory)),
      startupScript_(startup_script(builder_.settings().startupScriptKey.value_or(builder_.key().text()), plan_.script)),
      state_(*this),
      router_(builder_.key(), plan_.frontendAddress, plan_.authority,
              builtin_groups(*this, state_,
                             GroupSetup{plan_.identity,
                                        paths::system_environment(plan_.identifier, program_file_text())}),
              builder_.settings().onAccessCheck),
      calls_(router_,
             [this](std::move_only_function<void()> work, std::move_only_function<void()> then) {
               // With no follow-up, the work runs alone; otherwise the follow-up runs inside
               // guarded, so a fatal failure there stops the loop.
               if (!then) return worker_.run(std::move(work), {});
               worker_.run(std::move(work), [this, then = std::move(then)]() mutable { guarded(then); });
             }),
      running_(*this, state_) {}

GtkApp::~GtkApp() {
  // A queued trim holds this object as its data, so it is removed before the object goes.
  if (trimSource_ != 0) g_source_remove(trimSource_);
  if (popup_) gtk_widget_destroy(popup_);
  // Windows still open when the loop stopped (after a failure, or in a test) go with the app.
  while (!windows_.empty()) {
    GtkWindow* window = windows_.back()->window;
    // Disconnecting first keeps the destroy signal from reaching window_destroyed with a Window
    // already popped, which could also exit or call onLastWindowClosed during teardown.
    g_signal_handlers_disconnect_by_data(window, windows_.back().get());
    g_signal_handlers_disconnect_by_data(windows_.back()->view, windows_.back().get());
    windows_.pop_back();
    gtk_widget_destroy(GTK_WIDGET(window));
  }
}

void GtkApp::run() {
  // Setup waits until the loop runs, so its failures pass through guarded into failure_.
  g_idle_add_full(G_PRIORITY_DEFAULT, &GtkApp::on_ready, this, nullptr);
  gtk_main();
  // Raised only after gtk_main returns, which guarded causes with gtk_main_quit.
  if (failure_) std::rethrow_exception(failure_);
}

gboolean GtkApp::on_ready(gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  app->guarded([app] { app->setup(); });
  return G_SOURCE_REMOVE;
}

void GtkApp::setup() {
  for (const auto& planned : plan_.windows) {
    // A plan entry that already holds an error is treated like a failed creation. The first
    // failure raises a fatal failure, which guarded in on_ready turns into a stop of the loop.
    const auto created = planned ? create_window(*planned) : std::unexpected(planned.error());
    if (!created) {
      platform::raise_fatal("Failed to setup app: " + error_text(created.error()));
    }
  }
  // Windows exist before the desktop is followed and before the hooks receive running_.
  follow_desktop();
  if (plan_.assets) plan_.assets->start_hook(running_);
  if (builder_.settings().onReady) builder_.settings().onReady(running_);
}

GtkApp::Window* GtkApp::find(std::string_view label) const {
  // A linear search by label; create_window refuses duplicate labels, so the first match is the
  // only one.
  for (const auto& w : windows_) {
    if (w->plan.settings.label == label) return w.get();
  }
  return nullptr;
}

GtkWindow* GtkApp::window(std::string_view label) const {
  const auto* w = find(label);
  return w ? w->window : nullptr;
}

WebKitWebView* GtkApp::webview(std::string_view label) const {
  const auto* w = find(label);
  return w ? w->view : nullptr;
}

std::expected<void, ShellError> GtkApp::create_window(const WindowPlan& plan, WebKitWebView* related) {
  const context::WindowSettings& s = plan.settings;
  if (find(s.label)) return std::unexpected(error::DuplicateWindowLabel{s.label});
  Window* parent = nullptr;
  if (s.parent) {
    parent = find(*s.parent);
    if (!parent) return std::unexpected(error::ParentWindowMissing{s.label, *s.parent});
  }
  // A related view shares its opener's web context; otherwise web_context_for supplies one for the
  // plan.
  auto context = related ? webkit_web_view_get_context(related) : web_context_for(plan);
  if (!context) return std::unexpected(context.error());

  auto content = adopt(webkit_user_content_manager_new());

  auto settings = adopt(webkit_settings_new());
  // Absent, the developer tools stay closed: the product ships without them.
  webkit_settings_set_enable_developer_extras(settings.get(), s.devtools.value_or(false));
  webkit_settings_set_enable_javascript(settings.get(), !s.javascriptDisabled);
  if (s.userAgent) webkit_settings_set_user_agent(settings.get(), s.userAgent->c_str());

  // Held by unique_ptr so its address, passed to every signal below, stays fixed as windows_
  // grows.
  auto& w = *windows_.emplace_back(std::make_unique<Window>(Window{this, plan}));
  // A related view is made by the engine from its opener, so only a fresh view gets the content
  // manager and settings built above.
  w.view = related ? WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(related))
                   : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", *context, "user-content-manager",
                                                  content.get(), "settings", settings.get(), nullptr));
  w.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  w.dialogs = std::make_unique<PageDialogs>(w.window, w.view);
  GtkWidget* widget = GTK_WIDGET(w.window);

  gtk_window_set_title(w.window, s.title.c_str());
  gtk_window_set_default_size(w.window, static_cast<gint>(s.width), static_cast<gint>(s.height));
  // -1 leaves a dimension without a minimum; the minimum is set on the view, not the window.
  gtk_widget_set_size_request(GTK_WIDGET(w.view), s.minWidth ? static_cast<gint>(*s.minWidth) : -1,
                              s.minHeight ? static_cast<gint>(*s.minHeight) : -1);
  if (s.maxWidth || s.maxHeight) {
    GdkGeometry hints{};
    // A missing bound becomes G_MAXSHORT so only the given one limits: maxWidth 800 with no
    // maxHeight gives 800 by 32767.
    hints.max_width = s.maxWidth ? static_cast<gint>(*s.maxWidth) : G_MAXSHORT;
    hints.max_height = s.maxHeight ? static_cast<gint>(*s.maxHeight) : G_MAXSHORT;
    gtk_window_set_geometry_hints(w.window, nullptr, &hints, GDK_HINT_MAX_SIZE);
  }
  // An explicit position takes precedence over centring.
  if (plan.position) {
    gtk_window_move(w.window, static_cast<gint>(plan.position->x), static_cast<gint>(plan.position->y));
  } else if (s.center) {
    gtk_window_set_position(w.window, GTK_WIN_POS_CENTER);
  }
  gtk_window_set_resizable(w.window, s.resizable);
  gtk_window_set_deletable(w.window, s.closable);
  gtk_window_set_decorated(w.window, s.decorations);
  gtk_window_set_keep_above(w.window, s.alwaysOnTop);
  gtk_window_set_keep_below(w.window, s.alwaysOnBottom);
  gtk_window_set_skip_taskbar_hint(w.window, s.skipTaskbar);
  gtk_window_set_accept_focus(w.window, s.focusable);
  gtk_window_set_focus_on_map(w.window, s.focus);
  if (s.visibleOnAllWorkspaces) gtk_window_stick(w.window);
  if (s.maximized) gtk_window_maximize(w.window);
  if (s.fullscreen) gtk_window_fullscreen(w.window);
  if (parent) gtk_window_set_transient_for(w.window, parent->window);
  if (s.theme) {
    // This sets the default GtkSettings, so it applies to the whole process; the last window
    // created with a theme decides for all.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 *s.theme == context::WindowTheme::Dark, nullptr);
  }
  if (s.transparent) {
    // Without an RGBA visual the window stays opaque, yet the view's background is still cleared.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget))) {
      gtk_widget_set_visual(widget, visual);
    }
    gtk_widget_set_app_paintable(widget, TRUE);
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(w.view, &clear);
  } else if (s.backgroundColor) {
    const GdkRGBA color = to_gdk(*s.backgroundColor);
    webkit_web_view_set_background_color(w.view, &color);
  }
  if (!s.dragDropEnabled) gtk_drag_dest_unset(GTK_WIDGET(w.view));
  // The icon is used only when the buffer holds at least width × height × 4 bytes: 32×32 needs
  // 4096.
  if (plan_.windowIcon && plan_.windowIcon->rgba.size() >= std::size_t{4} * plan_.windowIcon->width *
                                                                plan_.windowIcon->height) {
    const auto& icon = *plan_.windowIcon;
    // g_bytes_new_static does not copy, so the pixels stay in plan_, which lives as long as the
    // app.
    const GBytesPtr bytes{g_bytes_new_static(icon.rgba.data(), icon.rgba.size())};
    auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                                  static_cast<int>(icon.width), static_cast<int>(icon.height),
                                                  static_cast<int>(icon.width * 4)));
    gtk_window_set_icon(w.window, pixbuf.get());
  }

  w.box = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  // Packed at the end so a menu bar added later sits above the view.
  gtk_box_pack_end(w.box, GTK_WIDGET(w.view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(w.window), GTK_WIDGET(w.box));
  g_signal_connect(w.window, "destroy", G_CALLBACK(&GtkApp::on_destroy), &w);
  g_signal_connect(w.window, "key-press-event", G_CALLBACK(&GtkApp::on_key_press), &w);
  g_signal_connect(w.view, "user-message-received", G_CALLBACK(&GtkApp::on_user_message), &w);
  g_signal_connect(w.view, "load-changed", G_CALLBACK(&GtkApp::on_load_changed), &w);
  watch_navigation(w);
  if (appMenu_) show_menu_bar(w);

  // A related view is loaded by the engine, so only a fresh view loads the plan's address.
  if (!related) webkit_web_view_load_uri(w.view, plan.address.c_str());
  if (s.visible) {
    gtk_widget_show_all(widget);
  } else {
    // A hidden window still has its children shown, so showing the window later displays
    // everything.
    gtk_widget_show_all(GTK_WIDGET(w.box));
  }
  return {};
}

void GtkApp::on_destroy(GtkWidget*, gpointer data) {
  auto* w = static_cast<Window*>(data);
  w->app->guarded([w] { w->app->window_destroyed(*w); });
}

void GtkApp::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // From the commit on, the web view shows another document: what the one before set up goes with it.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* w = static_cast<Window*>(data);
  w->app->guarded([w] {
    // The old document's pending calls are dropped and its state reset, both keyed by the window's
    // label.
    w->app->calls_.page_gone(w->plan.settings.label);
    w->app->state_.document_replaced(w->plan.settings.label);
  });
}

void GtkApp::window_destroyed(Window& window) {
  // These run before the erase because the label belongs to the Window being freed.
  calls_.page_gone(window.plan.settings.label);
  state_.webview_closed(window.plan.settings.label);
  // This frees the Window; `window` must not be used after it.
  std::erase_if(windows_, [&](const auto& w) { return w.get() == &window; });
  if (!windows_.empty()) return;
  if (builder_.settings().onLastWindowClosed) {
    builder_.settings().onLastWindowClosed();
  } else {
    // Without a hook, the process ends here with status 0 and run() never returns.
    std::exit(0);
  }
}

gboolean GtkApp::on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  const auto* w = static_cast<Window*>(data);
  // Reload keys are checked before zoom and take the event even when zoom hotkeys are off.
  if (reload_key(*w, event)) return TRUE;
  if (!w->plan.settings.zoomHotkeysEnabled || (event->state & GDK_CONTROL_MASK) == 0) return FALSE;
  const double zoom = webkit_web_view_get_zoom_level(w->view);
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      // Each step multiplies by 1.1, capped at 5.0: 1.0 goes to 1.1 and then 1.21. Zooming out
      // divides by 1.1, down to 0.25.
      webkit_web_view_set_zoom_level(w->view, std::min(zoom * 1.1, 5.0));
      return TRUE;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      webkit_web_view_set_zoom_level(w->view, std::max(zoom / 1.1, 0.25));
      return TRUE;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      webkit_web_view_set_zoom_level(w->view, 1.0);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean GtkApp::on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  // Messages with other names return FALSE so that other handlers or the engine can take them.
  if (webkit_user_message_get_name(message) != bridge::kInvokeMessage) return FALSE;
  auto* w = static_cast<Window*>(data);
  w->app->guarded([w, message] { w->app->handle_message(*w, message); });
  return TRUE;
}

void GtkApp::handle_message(Window& window, WebKitUserMessage* message) {
  // The reference keeps the message alive so the reply can be sent after this handler returns,
  // when the call finishes.
  auto answer = [this, message = GObjectPtr<WebKitUserMessage>{static_cast<WebKitUserMessage*>(g_object_ref(message))}](
                    std::optional<CommandResult> reply) {
    const auto send = [&](std::string_view name, GVariant* parameters) {
      webkit_user_message_send_reply(message.get(), webkit_user_message_new(name.data(), parameters));
    };
    // No reply means the call was dropped; a value is sent as compact JSON with invalid UTF-8
    // replaced, and an error sends its text.
    if (!reply) {
      send(bridge::kDropReply, nullptr);
    } else if (reply->has_value()) {
      const std::string json = reply->value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      send(bridge::kResolveReply, g_variant_new_string(json.c_str()));
      // Only resolved answers add to the trim count; rejections do not.
      passed(json.size());
    } else {
      send(bridge::kRejectReply, g_variant_new_string(reply->error().c_str()));
    }
    // Checked after each answer, so a burst can queue a trim only when its last call is answered.
    trim_when_idle();
  };
  GVariant* parameters = webkit_user_message_get_parameters(message);
  // A missing or wrongly typed tuple is rejected before g_variant_get, which would otherwise read
  // the wrong layout.
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(bridge::kInvokeSignature.data()))) {
    return answer(std::unexpected(std::string{"the shell cannot read the message"}));
  }
  const char* key = nullptr;
  const char* command = nullptr;
  GVariant* argumentBytes = nullptr;
  const char* sender = nullptr;
  gboolean top = FALSE;
  guint8 argumentText = 0;
  // The &s formats borrow strings from parameters, and @ay returns a new reference; texts below
  // keeps both alive.
  g_variant_get(parameters, "(&s&s@ay&sby)", &key, &command, &argumentBytes, &sender, &top, &argumentText);
  // The texts stay where the message holds them, however long the call waits.
  auto texts = std::make_shared<MessageTexts>(VariantPtr{g_variant_ref(parameters), g_variant_unref},
                                              VariantPtr{argumentBytes, g_variant_unref});
  gsize size = 0;
  // The element size 1 reads ay as raw bytes; size receives the byte count.
  const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(argumentBytes, &size, 1));
  // Argument-text values past Unreadable are refused. texts already holds argumentBytes, so the
  // early return still releases it.
  if (argumentText > static_cast<guint8>(bridge::ArgumentText::Unreadable)) {
    return answer(std::unexpected(std::string{"the shell cannot read the message"}));
  }
  passed(size);
  const std::string_view label = window.plan.settings.label;
  // The string_views point into texts, which travels with the call so they stay valid until answer
  // runs. The window's label serves as both parts of Caller.
  calls_.submit(PageMessage{key, command, std::string_view{bytes, size}, sender_address(window, sender),
                            top != FALSE, Caller{label, label},
                            static_cast<bridge::ArgumentText>(argumentText)},
                std::move(texts), std::move(answer));
}

void GtkApp::passed(std::size_t bytes) { passedSinceTrim_ += bytes; }

// After a burst of large calls the allocator keeps the freed memory for the next, which may never come.
void GtkApp::trim_when_idle() {
  constexpr std::size_t kTrimAfterBytes = 16 * 1024 * 1024;
  // Only one trim is queued at a time, and none while calls still wait. Example: answers of 10 MiB
  // and then 7 MiB reach 17 MiB, which passes the 16 MiB threshold.
  if (trimSource_ != 0 || passedSinceTrim_ < kTrimAfterBytes || calls_.waiting() > 0) return;
  trimSource_ = g_idle_add_full(G_PRIORITY_LOW, &GtkApp::on_idle_trim, this, nullptr);
}

gboolean GtkApp::on_idle_trim(gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  // malloc_trim(0) returns free heap to the system without keeping padding; the count then
  // restarts from zero.
  malloc_trim(0);
  app->passedSinceTrim_ = 0;
  // Clearing the id lets trim_when_idle queue the next trim and keeps the destructor from removing
  // a finished source.
  app->trimSource_ = 0;
  return G_SOURCE_REMOVE;
}

void GtkApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  app->guarded([app, request] { app->serve_scheme(request); });
}

void GtkApp::serve_scheme(WebKitURISchemeRequest* request) {
  if (!plan_.serveOwnOrigin) {
    // Without a handler, every request for the scheme fails as not found.
    auto failure = GErrorPtr{g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no own origin")};
    webkit_uri_scheme_request_finish_error(request, failure.get());
    return;
  }
  OwnOriginResponse answer = plan_.serveOwnOrigin(webkit_uri_scheme_request_get_uri(request));
  // The size is taken before the move empties answer.body.
  const auto size = static_cast<gint64>(answer.body.size());
  // The body moves to the heap and the GBytes frees it, so the stream can keep reading after this
  // function returns.
  auto* body = new std::vector<std::uint8_t>(std::move(answer.body));
  const GBytesPtr bytes{g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body)};
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.media_type.c_str());
  // The header list replaces what the response held, its media type included.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The media type is set again in the header list, since the list replaces the one set just
  // above.
  soup_message_headers_set_content_type(headers, answer.media_type.c_str(), nullptr);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

GtkWindow* native_window(RunningApp& app, std::string_view label) {
  // dynamic_cast gives null when the host is another backend, so both lookups then return null.
  auto* gtk = dynamic_cast<GtkApp*>(&app.host());
  return gtk ? gtk->window(label) : nullptr;
}

WebKitWebView* native_webview(RunningApp& app, std::string_view label) {
  auto* gtk = dynamic_cast<GtkApp*>(&app.host());
  return gtk ? gtk->webview(label) : nullptr;
}

}  // namespace orvelle::shell::gtk
