/*
 * Test scaffolding for the engine tests. It waits on the GLib main loop with stretched time
 * bounds, and it serves scripted loopback HTTP or HTTPS answers: plain, cut off mid-body, or
 * chunked and held open until released. It builds plans and contexts and runs the shell so that a
 * test body runs once the windows exist and then closes them. It also runs JavaScript in web
 * views, polls bridge calls, watches mapped top-level windows so tests can answer dialogs, and
 * synthesizes key events. LoopbackServer's maps are filled by its request handler and read by the
 * tests, and a PageScript shares its outcome with the callback that fills it.
 */
#include "harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "assets/production_assets.hpp"
#include "shell/core/origin/own_origin.hpp"
#include "shell/gtk/run/native_access.hpp"
#include "test_time.hpp"

namespace orvelle::shell::testing {

// Each pass of the loop may block until some source fires, so the timeout source is what wakes a
// loop that has no other events. Its callback only raises the `expired` flag.
bool spin_until(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const auto stretched = orvelle::testing::scaled(bound);
  const auto start = std::chrono::steady_clock::now();
  bool expired = false;
  const guint timer = g_timeout_add(static_cast<guint>(stretched.count()), [](gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  // Once fired, the source has already removed itself by returning G_SOURCE_REMOVE, and removing
  // it a second time would hit an id that no longer exists.
  if (!expired) g_source_remove(timer);
  orvelle::testing::note_wait(std::chrono::steady_clock::now() - start, stretched);
  // The condition is checked again, so one that turned true in the very iteration where the timer
  // fired still counts as success.
  return done();
}

// On failure the failure is recorded without stopping the test, and an empty pointer is returned;
// new_server then falls back to a server without TLS.
gtk::GObjectPtr<GTlsCertificate> test_certificate() {
  GError* failure = nullptr;
  auto certificate = gtk::adopt(g_tls_certificate_new_from_files(ORVELLE_ENGINE_FIXTURES "/loopback-cert.pem",
                                                                 ORVELLE_ENGINE_FIXTURES "/loopback-key.pem", &failure));
  if (!certificate) {
    ADD_FAILURE() << "test certificate: " << failure->message;
    g_error_free(failure);
  }
  return certificate;
}

namespace {

// Http never loads the certificate. Https falls back to a plain server when the certificate could
// not be loaded, and that failure is already recorded.
SoupServer* new_server(LoopbackServer::Scheme scheme) {
  if (scheme == LoopbackServer::Scheme::Http) return soup_server_new(nullptr, nullptr);
  const auto certificate = test_certificate();
  if (!certificate) return soup_server_new(nullptr, nullptr);
  return soup_server_new("tls-certificate", certificate.get(), nullptr);
}

}  // namespace

ClosedPort::ClosedPort() {
  GError* failure = nullptr;
  socket_ = gtk::adopt(g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, &failure));
  if (!socket_) {
    ADD_FAILURE() << "socket: " << failure->message;
    g_error_free(failure);
    return;
  }
  const auto loopback = gtk::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
  const auto any = gtk::adopt(g_inet_socket_address_new(loopback.get(), 0));
  // Without address reuse, no other socket can bind the port while this one holds it.
  if (!g_socket_bind(socket_.get(), any.get(), FALSE, &failure)) {
    ADD_FAILURE() << "bind: " << failure->message;
    g_error_free(failure);
    socket_.reset();
    return;
  }
  const auto bound = gtk::adopt(g_socket_get_local_address(socket_.get(), nullptr));
  // The port has to be read after bind, because 0 was asked for. For example, the system might
  // pick 41235, which is then what number() returns.
  number_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound.get()));
}

// The handler is registered with a null path, so it sees every request, and it keeps `this` as
// user data; this is why the type can be neither copied nor moved. If listening fails, root_ stays
// empty.
LoopbackServer::LoopbackServer(Scheme scheme) : server_(new_server(scheme)) {
  soup_server_add_handler(server_, nullptr, &LoopbackServer::on_request, this, nullptr);
  GError* failure = nullptr;
  const auto options = static_cast<SoupServerListenOptions>(
      SOUP_SERVER_LISTEN_IPV4_ONLY | (scheme == Scheme::Https ? SOUP_SERVER_LISTEN_HTTPS : 0));
  // Port 0: the system hands over a free port bound to the server's own socket.
  if (!soup_server_listen_local(server_, 0, options, &failure)) {
    ADD_FAILURE() << "loopback server: " << failure->message;
    g_error_free(failure);
    return;
  }
  take_root();
}

LoopbackServer::LoopbackServer(ClosedPort&& port) : server_(new_server(Scheme::Http)) {
  soup_server_add_handler(server_, nullptr, &LoopbackServer::on_request, this, nullptr);
  const auto socket = std::move(port.socket_);
  if (!socket) {
    ADD_FAILURE() << "loopback server: the port was not held";
    return;
  }
  GError* failure = nullptr;
  if (!g_socket_listen(socket.get(), &failure) ||
      !soup_server_listen_socket(server_, socket.get(), static_cast<SoupServerListenOptions>(0), &failure)) {
    ADD_FAILURE() << "loopback server on port " << port.number() << ": " << failure->message;
    g_error_free(failure);
    return;
  }
  take_root();
}

// Needs a successful listen, which both constructors check before calling it. The root is taken
// from the first URI the server reports.
void LoopbackServer::take_root() {
  GSList* uris = soup_server_get_uris(server_);
  char* text = g_uri_to_string(static_cast<GUri*>(uris->data));
  root_ = text;
  g_free(text);
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

// Disconnecting stops listening before the last reference goes. Messages held in endless_ are
// released afterwards, when the members are destroyed.
LoopbackServer::~LoopbackServer() {
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

// Replaces any earlier answer for the same path. The other Answer fields keep their defaults:
// status 200 and text/html.
void LoopbackServer::page(std::string path, std::string html) {
  answers_[std::move(path)] = Answer{.body = std::move(html)};
}

void LoopbackServer::answer(std::string path, Answer answer) { answers_[std::move(path)] = std::move(answer); }

// std::exchange empties the list, so calling this twice sends nothing the second time, and endless
// requests that arrive later are collected afresh. A path with no endless request gets an empty
// entry and nothing happens.
void LoopbackServer::end_endless(const std::string& path, const std::string& tail) {
  for (const auto& message : std::exchange(endless_[path], {})) {
    SoupMessageBody* body = soup_server_message_get_response_body(message.get());
    soup_message_body_append(body, SOUP_MEMORY_COPY, tail.data(), tail.size());
    soup_message_body_complete(body);
    soup_server_message_unpause(message.get());
  }
}

// Counts every path, including paths that were answered with 404, because on_request counts before
// it looks up an answer.
std::size_t LoopbackServer::requests() const {
  std::size_t total = 0;
  for (const auto& [path, count] : requests_) total += count;
  return total;
}

std::size_t LoopbackServer::requests(const std::string& path) const {
  const auto found = requests_.find(path);
  return found == requests_.end() ? 0 : found->second;
}

std::string LoopbackServer::request_header(const std::string& path, const std::string& name) const {
  const auto found = latestHeaders_.find(path);
  if (found == latestHeaders_.end()) return {};
  const auto header = found->second.find(name);
  return header == found->second.end() ? std::string{} : header->second;
}

void LoopbackServer::on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                                gpointer self) {
  auto* server = static_cast<LoopbackServer*>(self);
  ++server->requests_[path];
  auto& seen = server->latestHeaders_[path];
  seen.clear();
  soup_message_headers_foreach(
      soup_server_message_get_request_headers(message),
      +[](const char* name, const char* value, gpointer into) {
        (*static_cast<std::map<std::string, std::string>*>(into))[name] = value;
      },
      &seen);
  const auto found = server->answers_.find(path);
  if (found == server->answers_.end()) {
    soup_server_message_set_status(message, 404, nullptr);
    return;
  }
  const Answer& a = found->second;
  soup_server_message_set_status(message, a.status, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  for (const auto& [name, value] : a.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The first chunk is appended but the body is not completed, so the response stays open. A
  // reference to the message is kept so that end_endless can finish it later.
  if (a.endless) {
    soup_message_headers_set_content_type(headers, a.mediaType.c_str(), nullptr);
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_body_append(soup_server_message_get_response_body(message), SOUP_MEMORY_COPY, a.body.data(),
                             a.body.size());
    server->endless_[path].push_back(gtk::retain(message));
    return;
  }
  // The usual case: the whole body is sent with a matching length.
  if (!a.dropAfter) {
    soup_server_message_set_response(message, a.mediaType.c_str(), SOUP_MEMORY_COPY, a.body.data(), a.body.size());
    return;
  }
  // The announced length is never reached: the client sees the connection end in the middle of the body.
  soup_message_headers_set_content_type(headers, a.mediaType.c_str(), nullptr);
  // Example: a 1000-byte body with dropAfter 100 announces Content-Length 1000 but writes only 100
  // bytes before the connection is closed. A dropAfter of 2000 writes all 1000 bytes, then still
  // closes the connection.
  soup_message_headers_set_content_length(headers, static_cast<goffset>(a.body.size()));
  SoupMessageBody* body = soup_server_message_get_response_body(message);
  soup_message_body_append(body, SOUP_MEMORY_COPY, a.body.data(), std::min(*a.dropAfter, a.body.size()));
  // Stealing the connection takes it away from the server so it can be closed right after the
  // written bytes. The null check guards emissions that arrive once the connection has already
  // been taken.
  g_signal_connect(message, "wrote-body-data", G_CALLBACK(+[](SoupServerMessage* m, guint, gpointer) {
    if (GIOStream* connection = soup_server_message_steal_connection(m)) {
      g_io_stream_close(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
  }), nullptr);
}

// The lambda captures `this`, so the RecordingAccess must outlive the run. A call whose origin is
// not a RemotePage counts as local and gets an empty address.
std::function<void(const context::CommandCall&)> RecordingAccess::observer() {
  return [this](const context::CommandCall& call) {
    const auto* remote = std::get_if<context::RemotePage>(&call.origin);
    seen.push_back({std::string{call.command}, std::string{call.windowLabel}, std::string{call.webviewLabel},
                    remote == nullptr, remote ? std::string{remote->address} : std::string{}});
  };
}

// Starts from a copy of the product literals and changes only the dashboard address.
context::AppContext test_context(std::string_view dashboardAddress) {
  auto literals = context::kProductLiterals;
  literals.dashboardAddress = dashboardAddress;
  return context::build_app_context(assets::production_asset_table(), literals);
}

WindowPlan window(std::string label, std::string address) {
  WindowPlan w;
  w.settings.label = std::move(label);
  w.settings.title = "Orvelle Retail";
  w.address = std::move(address);
  w.settings.width = 1440;
  w.settings.height = 900;
  w.settings.minWidth = 1024;
  w.settings.minHeight = 700;
  return w;
}

// The context is static and built once from an empty asset table, so `authority` points at an
// object that stays valid for every plan and every run.
TestPlan plan(std::vector<WindowPlan> windows, std::map<std::string, std::string> pages, RecordingAccess& access) {
  static const context::AppContext product = context::build_app_context(assets::AssetTable{});
  TestPlan p;
  p.identity = {"Orvelle Retail", "0.1.0", std::string{context::kProductLiterals.identifier}};
  p.identifier = context::kProductLiterals.identifier;
  for (auto& w : windows) p.windows.emplace_back(std::move(w));
  p.authority = &product.accessAuthority;
  p.access = &access;
  // The kOwnRoot prefix is cut by its length alone. Query and fragment are dropped, and an empty
  // path becomes index.html; for example, kOwnRoot followed by "a/b.html?x=1#top" looks up
  // "a/b.html". A path not in `pages` gets a 404 plain-text answer.
  p.serveOwnOrigin = [pages = std::move(pages)](std::string_view address) {
    OwnOriginResponse r;
    std::string path{address.substr(std::min(address.size(), kOwnRoot.size()))};
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty()) path = "index.html";
    const auto found = pages.find(path);
    if (found == pages.end()) {
      r.status = 404;
      r.media_type = "text/plain";
      r.headers = {{"X-Content-Type-Options", "nosniff"}};
      const std::string body = "missing " + path;
      r.body.assign(body.begin(), body.end());
      return r;
    }
    r.media_type = "text/html";
    r.body.assign(found->second.begin(), found->second.end());
    return r;
  };
  return p;
}

namespace {

// Any onReady the caller set is replaced. The lambda holds `body` by reference, which works only
// because the run ends while run_shell or run_context still holds the caller's body.
BuilderSettings test_settings(const std::function<void(RunningApp&)>& body, BuilderSettings settings) {
  settings.onReady = [&body](RunningApp& app) {
    body(app);
    // Also after a failed assertion, so that the loop always ends.
    close_all(app, app.host().window_labels());
  };
  return settings;
}

}  // namespace

std::expected<void, ShellError> run_shell(TestPlan&& p, const std::function<void(RunningApp&)>& body,
                                          BuilderSettings settings) {
  // plan() always sets `access`; a TestPlan built another way may leave it null, and then no
  // observer is installed.
  if (p.access) settings.onAccessCheck = p.access->observer();
  auto builder = Builder::with_defaults();
  builder.settings() = test_settings(body, std::move(settings));
  return run_plan(std::move(builder), std::move(p));
}

std::expected<void, ShellError> run_context(context::AppContext&& ctx, const std::function<void(RunningApp&)>& body,
                                            BuilderSettings settings) {
  auto builder = Builder::with_defaults();
  builder.settings() = test_settings(body, std::move(settings));
  return run(std::move(builder), std::move(ctx));
}

void wait_loaded(WebKitWebView* view) {
  // A load that has not started yet has no main resource.
  EXPECT_TRUE(spin_until([view] {
    return webkit_web_view_get_main_resource(view) && !webkit_web_view_is_loading(view);
  })) << "the load did not finish";
}

// The handler is connected before the load starts, so a load that finishes quickly is not missed.
// It is disconnected even after a timeout, because `finished` lives on this stack frame.
void load(WebKitWebView* view, const std::string& address) {
  bool finished = false;
  const gulong handler = g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
    if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
  }), &finished);
  webkit_web_view_load_uri(view, address.c_str());
  EXPECT_TRUE(spin_until([&] { return finished; })) << "loading " << address << " did not finish";
  g_signal_handler_disconnect(view, handler);
}

// The arguments travel as one JSON string, which the page parses into `args`; for example,
// {"id":3} lets the body read args.id as 3. The body runs as an async function body, so it can
// `return` and `await`.
PageScript start_js(WebKitWebView* view, const std::string& body, const nlohmann::json& args) {
  PageScript script;
  // The answer may come after the test has given up waiting: the callback keeps its own share of the
  // outcome, so a late answer writes into memory that is still alive.
  using Outcome = PageScript::State;
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  g_variant_dict_insert(&dict, "argsJson", "s", args.dump().c_str());
  const std::string wrapped = "const args = JSON.parse(argsJson);\n" + body;
  webkit_web_view_call_async_javascript_function(
      view, wrapped.c_str(), -1, g_variant_dict_end(&dict), nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<Outcome>> share{static_cast<std::shared_ptr<Outcome>*>(data)};
        Outcome& out = **share;
        GError* failure = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &failure);
        if (!value) {
          out.value = {{"thrown", failure->message}};
          g_error_free(failure);
        } else {
          // Undefined is turned into JSON null here rather than handed to the JSON conversion.
          char* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          out.value = text ? nlohmann::json::parse(text) : nlohmann::json(nullptr);
          g_free(text);
          g_object_unref(value);
        }
        out.done = true;
      },
      new std::shared_ptr<Outcome>(script.state_));
  return script;
}

// After a timeout the failure is recorded and the current value is returned, which is still a null
// JSON if no answer came.
nlohmann::json PageScript::outcome(std::chrono::milliseconds bound) const {
  EXPECT_TRUE(spin_until([&] { return state_->done; }, bound)) << "the script did not answer";
  return state_->value;
}

nlohmann::json js(WebKitWebView* view, const std::string& body, const nlohmann::json& args) {
  return start_js(view, body, args).outcome();
}

// Works in two phases: one script starts the call and returns the index of its slot in
// window.__calls, then separate scripts poll that slot. If the first script throws, for example
// because there is no bridge, `id` holds {"thrown": ...} and is reported as "no bridge".
nlohmann::json invoke(WebKitWebView* view, const std::string& command, const nlohmann::json& args, int roundTrips) {
  const auto id = js(view, R"js(
    window.__calls = window.__calls || [];
    const id = window.__calls.length;
    window.__calls.push({ state: 'pending' });
    window.__SHELL_BRIDGE__.invoke(args.command, args.args).then(
      (v) => { window.__calls[id] = { state: 'resolved', value: v === undefined ? null : v }; },
      (e) => { window.__calls[id] = { state: 'rejected', error: String(e) }; });
    return id;)js",
                     {{"command", command}, {"args", args}});
  if (!id.is_number()) return {{"state", "no bridge"}, {"detail", id}};
  nlohmann::json state;
  const auto poll = [&] {
    state = js(view, "return window.__calls[args.id];", {{"id", id}});
    return state.value("state", "") != "pending";
  };
  // A negative value polls until the call settles or spin_until's default bound passes. A positive
  // value such as 2 makes at most two polls, each a full js() round trip, and returns the last
  // state seen.
  if (roundTrips < 0) {
    spin_until(poll);
  } else {
    for (int i = 0; i < roundTrips && !poll(); ++i) {
    }
  }
  return state;
}

// The widget class holds the signal, so it is made before the lookup.
WindowWatch::WindowWatch()
    : signal_(g_signal_lookup("map", G_TYPE_FROM_CLASS(g_type_class_ref(GTK_TYPE_WIDGET)))),
      hook_(g_signal_add_emission_hook(signal_, 0, &WindowWatch::on_map, this, nullptr)) {}

// The hook is removed first so that no later map reaches a watch that is being destroyed; then the
// windows it referenced are released.
WindowWatch::~WindowWatch() {
  g_signal_remove_emission_hook(signal_, hook_);
  for (const auto& shown : windows_) g_object_unref(shown.window);
}

// The hook sees the map of every widget. Returning TRUE keeps the hook installed. A window that is
// mapped again is neither recorded a second time nor answered again.
gboolean WindowWatch::on_map(GSignalInvocationHint*, guint, const GValue* values, gpointer self) {
  auto* watch = static_cast<WindowWatch*>(self);
  auto* widget = static_cast<GtkWidget*>(g_value_get_object(&values[0]));
  if (!GTK_IS_WINDOW(widget) || !gtk_widget_is_toplevel(widget)) return TRUE;
  GtkWindow* window = GTK_WINDOW(widget);
  if (std::ranges::find(watch->windows_, window, &Shown::window) != watch->windows_.end()) return TRUE;
  GtkWindow* parent = gtk_window_get_transient_for(window);
  const Shown shown{GTK_WINDOW(g_object_ref(window)), G_OBJECT_TYPE(window), parent ? G_OBJECT_TYPE(parent) : G_TYPE_NONE};
  watch->windows_.push_back(shown);
  for (const auto& [match, answer] : watch->answers_) {
    if (!match(shown)) continue;
    // Answered once the map is over, while the window still shows.
    struct Later {
      GtkWindow* window;
      std::function<void(GtkWindow*)> answer;
    };
    // Each matching answer gets its own idle source and its own window reference, and is skipped
    // if the window is no longer mapped by then. The idle source runs from whatever loop iterates
    // the default context, including a dialog's own loop.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, +[](gpointer data) {
      auto* l = static_cast<Later*>(data);
      if (gtk_widget_get_mapped(GTK_WIDGET(l->window))) l->answer(l->window);
      return G_SOURCE_REMOVE;
    }, new Later{GTK_WINDOW(g_object_ref(window)), answer}, +[](gpointer data) {
      auto* l = static_cast<Later*>(data);
      g_object_unref(l->window);
      delete l;
    });
  }
  return TRUE;
}

// Every window ever recorded counts, including windows that are closed or unmapped now.
std::size_t WindowWatch::count(const Match& match) const {
  return static_cast<std::size_t>(std::ranges::count_if(windows_, match));
}

// Returns the first mapped match in the order the windows were mapped.
GtkWindow* WindowWatch::showing(const Match& match) const {
  for (const auto& shown : windows_) {
    if (gtk_widget_get_mapped(GTK_WIDGET(shown.window)) && match(shown)) return shown.window;
  }
  return nullptr;
}

// Records no failure on timeout; the caller checks for nullptr.
GtkWindow* WindowWatch::wait_for(const Match& match, std::chrono::milliseconds bound) const {
  GtkWindow* found = nullptr;
  spin_until([&] { return (found = showing(match)) != nullptr; }, bound);
  return found;
}

void WindowWatch::answer_when_shown(Match match, std::function<void(GtkWindow*)> answer) {
  answers_.emplace_back(std::move(match), std::move(answer));
}

// Needs a realized window so that a GdkWindow exists. The keycode comes from the first keymap
// entry and stays 0 when the keyval has none.
void press_key(GtkWindow* window, guint keyval, guint modifiers) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  guint16 keycode = 0;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count)) {
    keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
  }
  // Press, then release, each dispatched synchronously. Each event holds its own reference to the
  // GdkWindow, which gdk_event_free drops.
  for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(window))));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = modifiers;
    event->key.keyval = keyval;
    event->key.hardware_keycode = keycode;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// Labels without a native window are skipped. gtk_window_close makes the same request as a close
// button, so handlers that act on closing still run.
void close_all(RunningApp& app, const std::vector<std::string>& labels) {
  for (const auto& label : labels) {
    if (GtkWindow* w = gtk::native_window(app, label)) gtk_window_close(w);
  }
}

}  // namespace orvelle::shell::testing
