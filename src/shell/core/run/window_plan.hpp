#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "context/window_settings.hpp"
#include "shell/core/run/shell_error.hpp"

namespace orvelle::shell {

// What the backend creates for one window: the window's settings, of which it honours what this platform
// can, with the address and the position already decided. Sizes and positions are logical pixels.
struct WindowPlan {
  context::WindowSettings settings;
  // The address the web view opens.
  std::string address;
  // Present only when both coordinates are.
  struct Position {
    double x;
    double y;
  };
  std::optional<Position> position;
};

enum class AddressKind { External, ApplicationPath, CustomScheme };

// The address a window's web view opens. An external or custom-scheme address opens unchanged, except that
// the scheme "data" is refused. An application path is resolved against the application's base: the
// front-end source address when there is one, else the own origin's root; "index.html" stands for the base
// itself.
std::expected<std::string, ShellError> resolve_window_address(std::string_view label, AddressKind kind,
                                                              std::string_view text,
                                                              std::optional<std::string_view> frontendAddress);

// What the backend creates for one window definition.
std::expected<WindowPlan, ShellError> plan_window(const context::WindowSettings& window,
                                                  std::optional<std::string_view> frontendAddress);

}  // namespace orvelle::shell
