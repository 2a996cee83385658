#pragma once

// The GTK backend's application: the windows, the profiles, the bridge's intake and what the command
// groups ask of the running shell. Only backend files include this.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/bridge/request_router.hpp"
#include "shell/core/run/builder.hpp"
#include "shell/core/run/run.hpp"
#include "shell/gtk/bridge/message_intake.hpp"
#include "shell/gtk/glib/signal_connection.hpp"
#include "shell/gtk/glib/source.hpp"
#include "shell/gtk/policy/downloads.hpp"
#include "shell/gtk/policy/theme.hpp"
#include "shell/gtk/run/failure_trap.hpp"
#include "shell/gtk/run/profiles.hpp"
#include "shell/gtk/run/window.hpp"
#include "shell/gtk/state/menus.hpp"

namespace orvelle::shell::gtk {

class Application final : public AppHost {
 public:
  Application(Builder&& builder, RunPlan&& plan, std::filesystem::path extensionDirectory);
  // Windows still open (after a failure, or when a test stops the loop) go first, with all they started.
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the event loop until the last window has closed, or a fatal failure has stopped it; that failure
  // is raised again here.
  void run();

  ShellWindow* find(std::string_view label) const;
  FailureTrap& trap() noexcept { return trap_; }
  const BuilderSettings& settings() const noexcept { return builder_.settings(); }
  const RunPlan& plan() const noexcept { return plan_; }
  MessageIntake& intake() noexcept { return intake_; }
  SaveDialogTurn& save_dialog_turn() noexcept { return saveDialogTurn_; }
  Menus& menus() noexcept { return menus_; }
  const std::vector<std::unique_ptr<ShellWindow>>& windows() const noexcept { return windows_; }

  // A window for a page that asked for one from `opener` with `address`; nothing when it cannot be made.
  ShellWindow* open_window(ShellWindow& opener, const std::string& address);
  // Hands an address to the desktop's default handler.
  void open_on_desktop(const std::string& address);
  // The web view of `window` shows another document: what the one before set up goes with it.
  void document_replaced(ShellWindow& window);
  // The window has been destroyed; the last one quits the loop.
  void window_destroyed(ShellWindow& window);
  // The product's icon as a data address for the shell's own pages; empty when there is none.
  const std::string& icon_address();

  // AppHost (state/host.cpp and state/menus.cpp).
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

  // What a menu item's activation does, for the window labelled `window`.
  void menu_item_activated(MenuNode& node, const std::string& window);

 private:
  void setup();
  void predefined_action(PredefinedItem item, ShellWindow& window);
  static void show_about(const AboutInfo& about, GtkWindow* parent);
  std::expected<void, ShellError> create_window(const WindowPlan& plan);
  void download_started(WebKitDownload* download);
  void follow_desktop();
  static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);

  FailureTrap trap_;
  Builder builder_;
  RunPlan plan_;
  ShellState state_;
  RequestRouter router_;
  MessageIntake intake_;
  RunningApp running_;
  Profiles profiles_;
  SaveDialogTurn saveDialogTurn_;
  Menus menus_;
  std::vector<std::unique_ptr<ShellWindow>> windows_;
  // Windows opened by pages so far; their labels count them.
  unsigned windowsOpened_ = 0;
  std::optional<std::string> iconAddress_;
  SignalConnection networkWatch_;
  std::unique_ptr<DesktopTheme> desktopTheme_;
  Source ready_;
};

}  // namespace orvelle::shell::gtk
