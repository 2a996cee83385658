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

#include "shell/core/builder.hpp"
#include "shell/core/run.hpp"
#include "shell/gtk/gobject_ptr.hpp"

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

 private:
  struct Window {
    GtkApp* app;
    WindowPlan plan;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
  };

  // Runs a callback of ours: a fatal failure raised inside stops the loop and is kept for run().
  template <class F>
  void guarded(F&& body) noexcept;

  void setup();
  std::expected<void, ShellError> create_window(const WindowPlan& plan);
  std::expected<WebKitWebContext*, ShellError> web_context_for(const WindowPlan& plan);
  void window_destroyed(Window& window);
  void handle_message(Window& window, WebKitUserMessage* message);
  void serve_scheme(WebKitURISchemeRequest* request);
  Window* find(std::string_view label) const;

  static gboolean on_ready(gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer window);
  static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer window);
  static gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer window);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);

  Builder builder_;
  RunPlan plan_;
  std::filesystem::path extensionDirectory_;
  std::string startupScript_;
  ChannelStore channels_;
  RequestRouter router_;
  RunningApp running_;
  std::map<std::string, GObjectPtr<WebKitWebContext>> contexts_;
  std::vector<std::unique_ptr<Window>> windows_;
  std::exception_ptr failure_;
};

}  // namespace orvelle::shell::gtk
