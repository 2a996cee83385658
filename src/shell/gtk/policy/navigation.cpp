/*
 * Connects to the web view's "create" and "decide-policy" signals and sends each request through
 * the core policy functions. A new-window request opens a shell window through the application,
 * goes to the desktop on a user gesture, or is refused by returning null. A navigation takes the
 * same three-way choice, and a main-frame response that the policy counts as a failed answer is
 * ignored and handed to the window's recovery. Each handler does its work inside the application's
 * trap guard, so the value returned to the engine stays at its initial null or false unless the
 * guarded lambda sets it.
 */
#include "shell/gtk/policy/navigation.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "shell/core/policy/load_failure.hpp"
#include "shell/core/policy/window_opening.hpp"
#include "shell/gtk/run/application.hpp"

namespace orvelle::shell::gtk {
namespace {

// A request with no URI gives the empty string, so neither the std::string built from it nor the
// policy functions ever see null.
const char* request_address(WebKitNavigationAction* action) {
  const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return address ? address : "";
}

}  // namespace

Navigation::Navigation(ShellWindow& window)
    : window_(window),
      create_(connect(window.view(), "create", &Navigation::on_create, this)),
      decide_(connect(window.view(), "decide-policy", &Navigation::on_decide_policy, this)) {}

// Returning null tells the engine that no view was created for the request.
GtkWidget* Navigation::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  auto* n = static_cast<Navigation*>(self);
  GtkWidget* created = nullptr;
  n->window_.app().trap().guarded([&] { created = n->open_new_window(action); });
  return created;
}

GtkWidget* Navigation::open_new_window(WebKitNavigationAction* action) {
  const std::string address = request_address(action);
  // The policy gets the window plan's own address as well as the requested one, so it can tell the
  // window's own site from others.
  switch (policy::new_window_opening(address, window_.plan().address)) {
    case policy::Opening::InShell:
      break;
    case policy::Opening::OnDesktop:
      // Only the user's own click reaches the desktop: a page cannot start other programs by itself.
      if (webkit_navigation_action_is_user_gesture(action)) window_.app().open_on_desktop(address);
      return nullptr;
    case policy::Opening::Refused:
      return nullptr;
  }
  // The engine loads the request into the returned view; open_window may give null, which refuses
  // the window.
  ShellWindow* opened = window_.app().open_window(window_, address);
  return opened ? GTK_WIDGET(opened->view()) : nullptr;
}

gboolean Navigation::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self) {
  auto* n = static_cast<Navigation*>(self);
  bool decided = false;
  n->window_.app().trap().guarded([&] {
    // Only response and navigation-action decisions are handled; any other type returns false and
    // keeps the engine's default.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      decided = n->decide_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
    } else if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      decided = n->decide_navigation(decision);
    }
  });
  return decided;
}

bool Navigation::decide_response(WebKitResponsePolicyDecision* response) {
  // Subframes and subresources are left to the engine.
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return false;
  WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(answer);
  std::optional<std::uint64_t> length;
  // The length stays empty unless the headers declare a Content-Length encoding; a chunked answer,
  // for example, reaches is_failed_answer with no length.
  if (headers && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    length = static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
  }
  const unsigned status = webkit_uri_response_get_status_code(answer);
  if (!policy::is_failed_answer(status, length)) return false;
  // Recorded before ignoring, because the ignored response fails its load with a policy-interrupt
  // error, and recovery shows the server-error page only when that failure's address matches the
  // one recorded here.
  window_.recovery().refuse_answer(webkit_uri_response_get_uri(answer), status);
  webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(response));
  return true;
}

bool Navigation::decide_navigation(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string address = request_address(action);
  // The failure page's "Try again" reloads the address that failed, in the place of the page.
  if (window_.recovery().is_try_again(address, webkit_navigation_action_get_navigation_type(action))) {
    webkit_policy_decision_ignore(decision);
    window_.recovery().try_again();
    return true;
  }
  switch (policy::navigation_opening(address)) {
    case policy::Opening::InShell:
      return false;
    case policy::Opening::OnDesktop:
      if (webkit_navigation_action_is_user_gesture(action)) window_.app().open_on_desktop(address);
      break;
    case policy::Opening::Refused:
      break;
  }
  // Both the desktop and refused cases stop the load here; returning true tells the engine the
  // decision is taken.
  webkit_policy_decision_ignore(decision);
  return true;
}

}  // namespace orvelle::shell::gtk
