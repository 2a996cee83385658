#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/core/state/host_interface.hpp"

// Which theme a window shows when no window setting chooses one: the desktop's.
namespace orvelle::shell::policy {

// The freedesktop appearance setting "color-scheme": 0 no preference, 1 prefer dark, 2 prefer light.
// What the toolkit's dark preference is to be set to for it; nothing leaves the toolkit's own setting.
std::optional<bool> dark_preference_for(std::uint32_t colorScheme);

// What decides the toolkit's look.
struct ToolkitTheme {
  // The GTK_THEME variable ("Name" or "Name:variant"); it overrides the settings when not empty.
  std::optional<std::string_view> themeVariable;
  // The toolkit's theme name setting, e.g. "Adwaita" or "Adwaita-dark".
  std::string_view themeName;
  // The toolkit's dark-variant preference.
  bool preferDark = false;
};

// The theme that the web view shows and tells its pages through prefers-color-scheme, by the web engine's
// rule: dark for the dark preference, else for a dark variant or a theme name ending in "-dark". GTK draws
// the same, except that a GTK_THEME without a dark variant keeps its frame light under the dark preference.
Theme shown_theme(const ToolkitTheme& toolkit);

}  // namespace orvelle::shell::policy
