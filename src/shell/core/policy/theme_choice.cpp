/*
 * Maps the desktop's colour-scheme setting to a dark preference and picks the shown theme,
 * checking the dark preference first, then a non-empty GTK_THEME, then the theme name.
 */
#include "shell/core/policy/theme_choice.hpp"

namespace orvelle::shell::policy {
namespace {

bool dark_name(std::string_view name) { return name.ends_with("-dark") || name.ends_with("-Dark"); }

}  // namespace

std::optional<bool> dark_preference_for(std::uint32_t colorScheme) {
  if (colorScheme == 1) return true;
  if (colorScheme == 2) return false;
  return std::nullopt;
}

Theme shown_theme(const ToolkitTheme& toolkit) {
  if (toolkit.preferDark) return Theme::Dark;
  if (toolkit.themeVariable && !toolkit.themeVariable->empty()) {
    // The variable names the theme and its variant; the theme name setting no longer counts.
    const std::string_view text = *toolkit.themeVariable;
    // With "Adwaita:dark" the part after the last colon is "dark". With no colon, colon is npos
    // and substr(0, npos) is the whole text, so "Adwaita-dark" counts by its name.
    const auto colon = text.rfind(':');
    const bool dark = (colon != std::string_view::npos && text.substr(colon + 1) == "dark") ||
                      dark_name(text.substr(0, colon));
    return dark ? Theme::Dark : Theme::Light;
  }
  return dark_name(toolkit.themeName) ? Theme::Dark : Theme::Light;
}

}  // namespace orvelle::shell::policy
