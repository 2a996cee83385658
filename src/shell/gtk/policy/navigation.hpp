#pragma once

#include <webkit2/webkit2.h>

#include "shell/gtk/glib/signal_connection.hpp"

namespace orvelle::shell::gtk {

class ShellWindow;

// Where the addresses that a window's pages ask for go: new windows of the window's own site open as shell
// windows of the same profile, other sites and mail and telephone addresses go to the desktop when the user
// asked for them, anything else is refused. Server errors without a page go to the window's recovery.
class Navigation {
 public:
  explicit Navigation(ShellWindow& window);
  Navigation(const Navigation&) = delete;
  Navigation& operator=(const Navigation&) = delete;

 private:
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  GtkWidget* open_new_window(WebKitNavigationAction* action);
  bool decide_response(WebKitResponsePolicyDecision* decision);
  bool decide_navigation(WebKitPolicyDecision* decision);

  ShellWindow& window_;
  SignalConnection create_;
  SignalConnection decide_;
};

}  // namespace orvelle::shell::gtk
