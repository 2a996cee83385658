#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "shell/core/run/window_plan.hpp"
#include "shell/gtk/glib/owned.hpp"
#include "shell/gtk/glib/owned_widget.hpp"
#include "shell/gtk/glib/signal_connection.hpp"
#include "shell/gtk/policy/downloads.hpp"
#include "shell/gtk/policy/navigation.hpp"
#include "shell/gtk/policy/page_dialogs.hpp"
#include "shell/gtk/policy/recovery.hpp"
#include "shell/gtk/state/menus.hpp"

namespace orvelle::shell::gtk {

class Application;

// One window of the shell with its web view, and the parts that each see to one side of it: where its
// pages' addresses go, its failed loads, its page dialogs, its downloads, its menu bar. Each part holds
// what it started and removes it when it goes; the window orders what happens on the view's load events.
class ShellWindow {
 public:
  // The window's web view is one of `context` or, with `related`, one of that view's profile, which the web
  // engine fills for a page that opened it.
  ShellWindow(Application& app, WindowPlan plan, WebKitWebContext* context, WebKitWebView* related);
  ~ShellWindow();
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;

  Application& app() const noexcept { return app_; }
  const WindowPlan& plan() const noexcept { return plan_; }
  const std::string& label() const noexcept { return plan_.settings.label; }
  GtkWindow* window() const noexcept { return GTK_WINDOW(toplevel_.get()); }
  WebKitWebView* view() const noexcept { return view_.get(); }
  GtkBox* box() const noexcept { return box_; }
  Recovery& recovery() noexcept { return recovery_; }
  WindowMenu& menu() noexcept { return menu_; }
  Downloads& downloads() noexcept { return downloads_; }

  // Loads the planned address and shows the window as planned.
  void open();
  // Shows the window, whose view the web engine fills for the page that opened it; the page may close it.
  void open_for_page();

 private:
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  void apply_settings();
  bool reload_key(const GdkEventKey* event) const;
  bool zoom_key(const GdkEventKey* event) const;

  Application& app_;
  WindowPlan plan_;
  // Declared first, so that the window goes after every part that watches it or its view.
  OwnedWidget toplevel_;
  GObjectPtr<WebKitWebView> view_;
  // Holds the menu bar, when there is one, above the web view.
  GtkBox* box_;
  Recovery recovery_;
  Navigation navigation_;
  PageDialogs dialogs_;
  Downloads downloads_;
  WindowMenu menu_;
  SignalConnection destroyed_;
  SignalConnection keys_;
  SignalConnection messages_;
  SignalConnection loads_;
  SignalConnection closeRequests_;
};

}  // namespace orvelle::shell::gtk
