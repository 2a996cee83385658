#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "shell/core/state/host_interface.hpp"
#include "shell/core/state/menu_model.hpp"
#include "shell/gtk/glib/owned.hpp"
#include "shell/gtk/glib/owned_widget.hpp"
#include "shell/gtk/glib/signal_connection.hpp"
#include "shell/gtk/glib/source.hpp"

namespace orvelle::shell::gtk {

class Application;
class ShellWindow;

// Menus on GTK: the application's menu bar, the popups and the items built from the core's menu model,
// whose activations go to the application; rebuilt whenever the model changes.
class Menus {
 public:
  explicit Menus(Application& app);
  Menus(const Menus&) = delete;
  Menus& operator=(const Menus&) = delete;

  // The menu bar of every window that has none of its own.
  const std::shared_ptr<MenuNode>& app_menu() const noexcept { return appMenu_; }
  void set_app_menu(std::shared_ptr<MenuNode> menu) { appMenu_ = std::move(menu); }
  // Shows `menu` as a popup over the web view of `window`, at `at` or at the pointer.
  std::expected<void, std::string> popup(const MenuNode& menu, ShellWindow& window, std::optional<LogicalPosition> at);
  // Fills `shell` with the items of `menu`, whose activations name `window`; their shortcuts go into
  // `accelerators` when there are any.
  void fill(GtkMenuShell* shell, const MenuNode& menu, const std::string& window, GtkAccelGroup* accelerators);
  // Brings every menu that shows the model up to date once the activation under way is over.
  void refresh_later();

 private:
  GtkWidget* item(const std::shared_ptr<MenuNode>& node, const std::string& window, GtkAccelGroup* accelerators);
  static void on_item_activate(GtkMenuItem* item, gpointer link);

  Application& app_;
  std::shared_ptr<MenuNode> appMenu_;
  Source refresh_;
  // The popup on show, until the next one replaces it.
  OwnedWidget popup_;
};

// A window's menu bar: its own menu, or else the application's; none without either.
class WindowMenu {
 public:
  explicit WindowMenu(ShellWindow& window);
  ~WindowMenu();
  WindowMenu(const WindowMenu&) = delete;
  WindowMenu& operator=(const WindowMenu&) = delete;

  const std::shared_ptr<MenuNode>& own() const noexcept { return own_; }
  void set_own(std::shared_ptr<MenuNode> menu) { own_ = std::move(menu); }
  // Builds the bar anew from the menu it is to show.
  void show();
  bool shown() const noexcept { return static_cast<bool>(bar_); }

 private:
  void remove();

  ShellWindow& window_;
  std::shared_ptr<MenuNode> own_;
  OwnedWidget bar_;
  GObjectPtr<GtkAccelGroup> accelerators_{};
};

}  // namespace orvelle::shell::gtk
