// The theme the windows show when no window setting chooses one: the desktop's colour-scheme preference,
// read from the freedesktop settings portal and followed while the shell runs.

#include "shell/gtk/gtk_theme.hpp"

#include <gtk/gtk.h>

#include <filesystem>
#include <system_error>

#include "shell/core/policy/theme_choice.hpp"

namespace orvelle::shell::gtk {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";
constexpr std::string_view kColorScheme = "color-scheme";

// Asked for a session bus that nobody announced, GLib would start one on the X display; only an announced
// bus or the user's bus socket counts as running.
bool session_bus_runs() {
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  std::error_code failed;
  return std::filesystem::is_socket(std::filesystem::path{g_get_user_runtime_dir()} / "bus", failed);
}

bool toolkit_prefers_dark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark != FALSE;
}

// Older portals wrap the value in one variant more than the interface says.
GVariant* unwrapped(GVariant* value) {
  GVariant* inner = g_variant_ref(value);
  while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
    GVariant* next = g_variant_get_variant(inner);
    g_variant_unref(inner);
    inner = next;
  }
  return inner;
}

}  // namespace

DesktopTheme::DesktopTheme() : cancellable_(adopt(g_cancellable_new())), toolkitPreferDark_(toolkit_prefers_dark()) {
  if (session_bus_runs()) g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), &DesktopTheme::on_bus, this);
}

DesktopTheme::~DesktopTheme() {
  g_cancellable_cancel(cancellable_.get());
  if (subscription_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void DesktopTheme::on_bus(GObject*, GAsyncResult* result, gpointer self) {
  GError* failure = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &failure);
  // Cancelled means that `self` is gone; any other failure leaves GTK's settings as they are.
  if (!bus) {
    g_error_free(failure);
    return;
  }
  auto* theme = static_cast<DesktopTheme*>(self);
  theme->bus_ = adopt(bus);
  theme->subscription_ =
      g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPortalPath, kAppearance,
                                         G_DBUS_SIGNAL_FLAGS_NONE, &DesktopTheme::on_changed, theme, nullptr);
  g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, "Read",
                         g_variant_new("(ss)", kAppearance, kColorScheme.data()), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, theme->cancellable_.get(), &DesktopTheme::on_read, theme);
}

void DesktopTheme::on_read(GObject* bus, GAsyncResult* result, gpointer self) {
  GError* failure = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &failure);
  // No portal, or one without the key, states no preference.
  if (!reply) {
    g_error_free(failure);
    return;
  }
  GVariant* value = g_variant_get_child_value(reply, 0);
  static_cast<DesktopTheme*>(self)->apply(value);
  g_variant_unref(value);
  g_variant_unref(reply);
}

void DesktopTheme::on_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                              GVariant* parameters, gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", nullptr, &key, &value);
  if (key == kColorScheme) static_cast<DesktopTheme*>(self)->apply(value);
  g_variant_unref(value);
}

void DesktopTheme::apply(GVariant* value) {
  GVariant* scheme = unwrapped(value);
  if (g_variant_is_of_type(scheme, G_VARIANT_TYPE_UINT32)) {
    const bool dark = policy::dark_preference_for(g_variant_get_uint32(scheme)).value_or(toolkitPreferDark_);
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
  }
  g_variant_unref(scheme);
}

Theme shown_theme() {
  gboolean dark = FALSE;
  char* name = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name", &name,
               nullptr);
  const GCharPtr owned{name};
  const char* variable = g_getenv("GTK_THEME");
  return policy::shown_theme({.themeVariable = variable ? std::optional<std::string_view>{variable} : std::nullopt,
                              .themeName = name ? std::string_view{name} : std::string_view{},
                              .preferDark = dark != FALSE});
}

}  // namespace orvelle::shell::gtk
