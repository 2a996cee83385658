#pragma once

// The desktop's colour-scheme preference, followed while the shell runs; only backend files include this.

#include <gio/gio.h>

#include <cstdint>
#include <optional>

#include "shell/core/state/host_interface.hpp"
#include "shell/gtk/gobject_ptr.hpp"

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

  GObjectPtr<GCancellable> cancellable_;
  GObjectPtr<GDBusConnection> bus_{};
  guint subscription_ = 0;
  // The toolkit's own dark preference, for when the desktop states none.
  bool toolkitPreferDark_ = false;
};

// What the window really shows, from GTK_THEME and the toolkit's theme settings.
Theme shown_theme();

}  // namespace orvelle::shell::gtk
