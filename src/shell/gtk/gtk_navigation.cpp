// Where the addresses that pages ask for go: new windows of the window's own site open as shell windows of
// the same profile, other sites and mail and telephone addresses go to the desktop, anything else is
// refused; and the reload keys.

#include <algorithm>

#include "shell/core/policy/window_opening.hpp"
#include "shell/gtk/gtk_app.hpp"

namespace orvelle::shell::gtk {
namespace {

// A window opened by a page is labelled "opened#" and a count: "#" is no character of a configured label,
// and the count skips any label in use besides.
constexpr std::string_view kOpenedLabel = "opened#";

const char* request_address(WebKitNavigationAction* action) {
  const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return address ? address : "";
}

}  // namespace

void GtkApp::watch_navigation(Window& w) {
  g_signal_connect(w.view, "create", G_CALLBACK(&GtkApp::on_create), &w);
  g_signal_connect(w.view, "decide-policy", G_CALLBACK(&GtkApp::on_decide_policy), &w);
  g_signal_connect(w.view, "load-failed", G_CALLBACK(&GtkApp::on_load_failed), &w);
  g_signal_connect(w.view, "load-failed-with-tls-errors", G_CALLBACK(&GtkApp::on_tls_failed), &w);
  g_signal_connect(w.view, "load-changed", G_CALLBACK(&GtkApp::on_recovery_load_changed), &w);
}

void GtkApp::follow_desktop() {
  GNetworkMonitor* monitor = g_network_monitor_get_default();
  networkWatch_ = SignalConnection{monitor, g_signal_connect(monitor, "network-changed",
                                                             G_CALLBACK(&GtkApp::on_network_changed), this)};
  const bool chosen = std::ranges::any_of(windows_, [](const auto& w) { return w->plan.settings.theme.has_value(); });
  if (!chosen) desktopTheme_ = std::make_unique<DesktopTheme>();
}

GtkWidget* GtkApp::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* w = static_cast<Window*>(data);
  GtkWidget* created = nullptr;
  w->app->guarded([&] { created = w->app->open_new_window(*w, action); });
  return created;
}

GtkWidget* GtkApp::open_new_window(Window& opener, WebKitNavigationAction* action) {
  const std::string address = request_address(action);
  switch (policy::new_window_opening(address, opener.plan.address)) {
    case policy::Opening::InShell:
      break;
    case policy::Opening::OnDesktop:
      // Only the user's own click reaches the desktop: a page cannot start other programs by itself.
      if (webkit_navigation_action_is_user_gesture(action)) open_on_desktop(address);
      return nullptr;
    case policy::Opening::Refused:
      return nullptr;
  }
  WindowPlan plan = opener.plan;
  const auto configured = [this](const std::string& label) {
    return std::ranges::any_of(plan_.windows, [&](const auto& p) { return p && p->settings.label == label; });
  };
  do {
    plan.settings.label = std::string{kOpenedLabel} + std::to_string(++windowsOpened_);
  } while (find(plan.settings.label) || configured(plan.settings.label));
  plan.settings.parent.reset();
  plan.settings.visible = true;
  plan.address = address;
  plan.position.reset();
  if (!create_window(plan, opener.view)) return nullptr;
  Window& opened = *windows_.back();
  // A window that a page opened may be closed by its page, as a sign-in window closes itself when done.
  g_signal_connect_swapped(opened.view, "close", G_CALLBACK(&gtk_window_close), opened.window);
  return GTK_WIDGET(opened.view);
}

gboolean GtkApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) {
  auto* w = static_cast<Window*>(data);
  bool decided = false;
  w->app->guarded([&] { decided = w->app->decide(*w, decision, type); });
  return decided;
}

bool GtkApp::decide(Window& w, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return false;
    WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(answer);
    std::optional<std::uint64_t> length;
    if (headers && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
      length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
    }
    const unsigned status = webkit_uri_response_get_status_code(answer);
    if (!policy::is_failed_answer(status, length)) return false;
    if (!w.recovery) w.recovery = std::make_unique<LoadRecovery>();
    w.recovery->refused = LoadRecovery::RefusedAnswer{webkit_uri_response_get_uri(answer), status};
    webkit_policy_decision_ignore(decision);
    return true;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return false;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string address = request_address(action);
  // The failure page's "Try again" reloads the address that failed, in the place of the page.
  if (w.recovery && w.recovery->shown && address == w.recovery->address &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
    webkit_policy_decision_ignore(decision);
    retry(w);
    return true;
  }
  switch (policy::navigation_opening(address)) {
    case policy::Opening::InShell:
      return false;
    case policy::Opening::OnDesktop:
      if (webkit_navigation_action_is_user_gesture(action)) open_on_desktop(address);
      break;
    case policy::Opening::Refused:
      break;
  }
  webkit_policy_decision_ignore(decision);
  return true;
}

void GtkApp::open_on_desktop(const std::string& address) {
  if (builder_.settings().openOnDesktop) {
    builder_.settings().openOnDesktop(address);
    return;
  }
  auto launch = adopt(gdk_display_get_app_launch_context(gdk_display_get_default()));
  g_app_info_launch_default_for_uri_async(
      address.c_str(), G_APP_LAUNCH_CONTEXT(launch.get()), nullptr,
      +[](GObject*, GAsyncResult* result, gpointer) {
        // Without a handler for the address nothing opens, as in any other program on this desktop.
        GError* failure = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &failure)) g_error_free(failure);
      },
      nullptr);
}

bool GtkApp::reload_key(const Window& w, const GdkEventKey* event) {
  constexpr guint kControl = GDK_CONTROL_MASK;
  constexpr guint kShift = GDK_SHIFT_MASK;
  const guint modifiers = event->state & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
  const guint key = gdk_keyval_to_lower(event->keyval);
  if ((key == GDK_KEY_F5 && modifiers == 0) || (key == GDK_KEY_r && modifiers == kControl)) {
    webkit_web_view_reload(w.view);
    return true;
  }
  if (key == GDK_KEY_r && modifiers == (kControl | kShift)) {
    webkit_web_view_reload_bypass_cache(w.view);
    return true;
  }
  return false;
}

}  // namespace orvelle::shell::gtk
