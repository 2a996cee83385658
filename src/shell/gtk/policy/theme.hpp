#pragma once

// The desktop's colour-scheme preference, followed while the shell runs; only backend files include this.

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "shell/core/state/host_interface.hpp"
#include "shell/gtk/glib/owned.hpp"

namespace orvelle::shell::gtk {

// Reads the freedesktop settings portal's "color-scheme" over the session bus, where one runs, and applies
// each value, then each change, to the toolkit's dark preference. Without a bus or a portal, GTK's own
// theme settings stay as they are.
class DesktopTheme {
 public:
  DesktopTheme();
  ~DesktopTheme();
  DesktopTheme(const DesktopTheme&) = delete;
  DesktopTheme& operator=(const DesktopTheme&) = delete;

 private:
  static void on_bus(GObject*, GAsyncResult* result, gpointer self);
  static void on_read(GObject* bus, GAsyncResult* result, gpointer self);
  static void on_changed(GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
                         gpointer self);
  void apply(GVariant* value);

  // A subscription to a bus's signals, unsubscribed when its holder goes.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(GDBusConnection* bus, guint id) : bus_(retain(bus)), id_(id) {}
    ~Subscription() {
      if (bus_) g_dbus_connection_signal_unsubscribe(bus_.get(), id_);
    }
    Subscription(Subscription&&) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept {
      Subscription replaced{std::move(*this)};
      bus_ = std::move(other.bus_);
      id_ = other.id_;
      return *this;
    }

   private:
    GObjectPtr<GDBusConnection> bus_{};
    guint id_ = 0;
  };

  // What the bus's signal callbacks reach the theme through. A signal that the bus had queued before the
  // subscription ended may still come; it then finds no theme.
  struct Link {
    DesktopTheme* theme;
  };

  // Cancelled when the theme goes: the bus and the portal then answer no more.
  GObjectPtr<GCancellable> cancellable_;
  Link* link_ = nullptr;
  Subscription subscription_{};
  // The toolkit's own dark preference, for when the desktop states none.
  bool toolkitPreferDark_ = false;
};

// What the window really shows, from GTK_THEME and the toolkit's theme settings.
Theme shown_theme();

}  // namespace orvelle::shell::gtk
