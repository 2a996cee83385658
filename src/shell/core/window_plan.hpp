#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "context/window_settings.hpp"
#include "shell/core/shell_error.hpp"

namespace orvelle::shell {

// What the backend creates for one window: the settings that this platform honours, already decided.
// Sizes and positions are logical pixels.
struct WindowPlan {
  std::string label;
  std::string title;
  // The address the web view opens.
  std::string address;

  double width = 800;
  double height = 600;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  // Present only when both coordinates are.
  struct Position {
    double x;
    double y;
  };
  std::optional<Position> position;
  bool center = false;

  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  bool skipTaskbar = false;
  std::optional<context::WindowTheme> theme;
  std::optional<std::string> parent;

  std::optional<std::string> userAgent;
  std::optional<context::RgbaColor> backgroundColor;
  bool devtools = false;
  bool zoomHotkeysEnabled = false;
  bool javascriptDisabled = false;
  bool dragDropEnabled = true;
  bool generalAutofillEnabled = true;
  bool incognito = false;
  std::optional<std::string> dataDirectory;
  std::optional<std::string> proxyUrl;
};

enum class AddressKind { External, ApplicationPath, CustomScheme };

// The address a window's web view opens. An external or custom-scheme address opens unchanged, except that
// the scheme "data" is refused. An application path is resolved against the application's base: the
// front-end source address when there is one, else the own origin's root; "index.html" stands for the base
// itself.
std::expected<std::string, ShellError> resolve_window_address(std::string_view label, AddressKind kind,
                                                              std::string_view text,
                                                              std::optional<std::string_view> frontendAddress);

}  // namespace orvelle::shell
