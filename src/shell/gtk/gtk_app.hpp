#pragma once

// The GTK backend's own state; only backend files include this.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/fatal.hpp"
#include "shell/core/bridge/call_queue.hpp"
#include "shell/core/policy/load_failure.hpp"
#include "shell/core/run/builder.hpp"
#include "shell/core/run/run.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/gtk_downloads.hpp"
#include "shell/gtk/gtk_navigation.hpp"
#include "shell/gtk/gtk_page_dialogs.hpp"
#include "shell/gtk/gtk_theme.hpp"
#include "shell/gtk/gtk_worker.hpp"

namespace orvelle::shell::gtk {

class GtkApp final : public AppHost {
 public:
  GtkApp(Builder&& builder, RunPlan&& plan, std::filesystem::path extensionDirectory);
  ~GtkApp() override;
  GtkApp(const GtkApp&) = delete;
  GtkApp& operator=(const GtkApp&) = delete;

  // Runs the event loop until the last window has closed (when a test hook stops it) or a fatal failure
  // has stopped it; that failure is raised again here.
  void run();

  GtkWindow* window(std::string_view label) const;
  WebKitWebView* webview(std::string_view label) const;

  std::vector<std::string> window_labels() const override;
  std::optional<WindowState> window_state(std::string_view label) const override;
  std::vector<MonitorInfo> monitors() const override;
  std::optional<MonitorInfo> primary_monitor() const override;
  std::optional<MonitorInfo> monitor_at(PhysicalPosition point) const override;
  std::optional<PhysicalPosition> cursor_position() const override;
  bool toggle_maximize(std::string_view label) override;
  std::vector<WebviewState> webviews() const override;
  void notify_channel(std::string_view webview, ChannelStore::Channel channel) override;
  std::expected<void, std::string> popup_menu(std::shared_ptr<MenuNode> menu, std::string_view window,
                                              std::optional<LogicalPosition> at) override;
  std::expected<void, std::string> set_menu_bar(std::shared_ptr<MenuNode> menu,
                                                std::optional<std::string_view> window) override;
  std::vector<std::shared_ptr<MenuNode>> menu_bars() const override;
  void menus_changed() override;

 private:
  struct Window {
    GtkApp* app;
    WindowPlan plan;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    // Holds the menu bar, when there is one, above the web view.
    GtkBox* box = nullptr;
    GtkWidget* menuBar = nullptr;
    GObjectPtr<GtkAccelGroup> accelerators{};
    // The window's own menu; without one it shows the application's.
    std::shared_ptr<MenuNode> menu{};
    std::unique_ptr<LoadRecovery> recovery{};
    std::unique_ptr<PageDialogs> dialogs{};
  };
  // What a menu item's widget knows of itself.
  struct ItemLink {
    GtkApp* app;
    std::shared_ptr<MenuNode> node;
    std::string window;
  };

  // Runs a callback of ours: a fatal failure raised inside stops the loop and is kept for run().
  template <class F>
  void guarded(F&& body) noexcept;

  void setup();
  // With `related`, the window holds a new web view of that view's profile, which the web engine fills.
  std::expected<void, ShellError> create_window(const WindowPlan& plan, WebKitWebView* related = nullptr);
  std::expected<WebKitWebContext*, ShellError> web_context_for(const WindowPlan& plan);
  void window_destroyed(Window& window);
  void handle_message(Window& window, WebKitUserMessage* message);
  void passed(std::size_t bytes);
  void trim_when_idle();
  static gboolean on_idle_trim(gpointer self);
  void serve_scheme(WebKitURISchemeRequest* request);
  Window* find(std::string_view label) const;

  // Menus (gtk_menu.cpp).
  void fill_menu(GtkMenuShell* shell, const MenuNode& menu, const std::string& window, GtkAccelGroup* accelerators);
  GtkWidget* menu_item(const std::shared_ptr<MenuNode>& node, const std::string& window, GtkAccelGroup* accelerators);
  void show_menu_bar(Window& window);
  void item_activated(const ItemLink& link);
  void predefined_action(PredefinedItem item, Window& window);
  void show_about(const AboutInfo& about, Window& window);
  static void on_item_activate(GtkMenuItem* item, gpointer link);

  // Navigation (gtk_navigation.cpp): new windows, other schemes, the reload keys.
  void watch_navigation(Window& window);
  GtkWidget* open_new_window(Window& opener, WebKitNavigationAction* action);
  bool decide(Window& window, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void open_on_desktop(const std::string& address);
  static bool reload_key(const Window& window, const GdkEventKey* event);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer window);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer window);

  // Follows the desktop's network state and, when no window chooses a theme, its colour scheme.
  void follow_desktop();

  // Failed loads (gtk_failure_page.cpp): the failure page and its retries.
  void show_failure(Window& window, const std::string& address, policy::FailurePage page);
  bool load_failed(Window& window, const std::string& address, const GError* failure);
  void retry(Window& window);
  void document_committed(Window& window);
  // Where a bridge call of the window's document comes from: the failure page is no page of the address it
  // tells of.
  static std::string_view sender_address(const Window& window, std::string_view reported);
  std::string icon_address() const;
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, const char* address, GError* failure,
                                 gpointer window);
  static gboolean on_tls_failed(WebKitWebView* view, const char* address, GTlsCertificate* certificate,
                                GTlsCertificateFlags problems, gpointer window);
  static void on_recovery_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window);
  static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer window);

  static gboolean on_ready(gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer window);
  static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer window);
  static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer window);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);

  Builder builder_;
  RunPlan plan_;
  std::filesystem::path extensionDirectory_;
  std::string startupScript_;
  ShellState state_;
  RequestRouter router_;
  WorkerThread worker_;
  CallQueue calls_;
  // The bytes of arguments and answers that passed since the heap was last given back to the system.
  std::size_t passedSinceTrim_ = 0;
  guint trimSource_ = 0;
  RunningApp running_;
  std::map<std::string, GObjectPtr<WebKitWebContext>> contexts_;
  Downloads downloads_;
  std::vector<std::unique_ptr<Window>> windows_;
  std::shared_ptr<MenuNode> appMenu_;
  // The popup on show, until the next one replaces it.
  GtkWidget* popup_ = nullptr;
  bool menuRefreshQueued_ = false;
  // Windows opened by pages so far; their labels count them.
  unsigned windowsOpened_ = 0;
  SignalConnection networkWatch_;
  std::unique_ptr<DesktopTheme> desktopTheme_;
  std::exception_ptr failure_;
};

template <class F>
void GtkApp::guarded(F&& body) noexcept {
  try {
    body();
  } catch (const platform::FatalFailure&) {
    if (!failure_) failure_ = std::current_exception();
    gtk_main_quit();
  }
}

}  // namespace orvelle::shell::gtk
