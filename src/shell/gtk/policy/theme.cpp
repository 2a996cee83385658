// The theme the windows show when no window setting chooses one: the desktop's colour-scheme preference,
// read from the freedesktop settings portal and followed while the shell runs.

#include "shell/gtk/policy/theme.hpp"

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
VariantPtr unwrapped(GVariant* value) {
  VariantPtr inner = hold(value);
  while (g_variant_is_of_type(inner.get(), G_VARIANT_TYPE_VARIANT)) inner = VariantPtr{g_variant_get_variant(inner.get())};
  return inner;
}

}  // namespace

DesktopTheme::DesktopTheme() : cancellable_(adopt(g_cancellable_new())), toolkitPreferDark_(toolkit_prefers_dark()) {
  if (session_bus_runs()) g_bus_get(G_BUS_TYPE_SESSION, cancellable_.get(), &DesktopTheme::on_bus, this);
}

DesktopTheme::~DesktopTheme() {
  g_cancellable_cancel(cancellable_.get());
  if (link_) link_->theme = nullptr;
}

void DesktopTheme::on_bus(GObject*, GAsyncResult* result, gpointer self) {
  GErrorPtr failure;
  auto bus = adopt(g_bus_get_finish(result, out(failure)));
  // Cancelled means that `self` is gone; any other failure leaves GTK's settings as they are.
  if (!bus) return;
  auto* theme = static_cast<DesktopTheme*>(self);
  theme->link_ = new Link{theme};
  theme->subscription_ = Subscription{
      bus.get(), g_dbus_connection_signal_subscribe(bus.get(), kPortal, kSettings, "SettingChanged", kPortalPath,
                                                    kAppearance, G_DBUS_SIGNAL_FLAGS_NONE, &DesktopTheme::on_changed,
                                                    theme->link_, +[](gpointer link) { delete static_cast<Link*>(link); })};
  g_dbus_connection_call(bus.get(), kPortal, kPortalPath, kSettings, "Read",
                         g_variant_new("(ss)", kAppearance, kColorScheme.data()), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, theme->cancellable_.get(), &DesktopTheme::on_read, theme);
}

void DesktopTheme::on_read(GObject* bus, GAsyncResult* result, gpointer self) {
  GErrorPtr failure;
  const VariantPtr reply{g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, out(failure))};
  // No portal, or one without the key, states no preference; cancelled means that `self` is gone.
  if (!reply) return;
  const VariantPtr value{g_variant_get_child_value(reply.get(), 0)};
  static_cast<DesktopTheme*>(self)->apply(value.get());
}

void DesktopTheme::on_changed(GDBusConnection*, const char*, const char*, const char*, const char*,
                              GVariant* parameters, gpointer link) {
  DesktopTheme* theme = static_cast<Link*>(link)->theme;
  if (!theme || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)"))) return;
  const char* key = nullptr;
  GVariant* raw = nullptr;
  g_variant_get(parameters, "(&s&sv)", nullptr, &key, &raw);
  const VariantPtr value{raw};
  if (key == kColorScheme) theme->apply(value.get());
}

void DesktopTheme::apply(GVariant* value) {
  const VariantPtr scheme = unwrapped(value);
  if (g_variant_is_of_type(scheme.get(), G_VARIANT_TYPE_UINT32)) {
    const bool dark = policy::dark_preference_for(g_variant_get_uint32(scheme.get())).value_or(toolkitPreferDark_);
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
  }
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
