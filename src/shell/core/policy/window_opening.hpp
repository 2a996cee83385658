#pragma once

#include <cstdint>
#include <string_view>

// Where an address that a page asks for opens: in the shell, on the desktop, or nowhere.
namespace orvelle::shell::policy {

enum class Opening : std::uint8_t {
  // A navigation loads in its window; a request for a new window opens a shell window.
  InShell,
  // The desktop's default handler for the address opens it.
  OnDesktop,
  Refused,
};

// A request for a new window (a link with a target, window.open). An address of the window's own site opens
// in a new shell window; another http or https address and mailto: and tel: addresses go to the desktop;
// anything else (file:, data:, about:, javascript:, an address that does not parse) is refused.
// `windowAddress` is the address that the window was configured with.
Opening new_window_opening(std::string_view address, std::string_view windowAddress);

// A navigation of a frame in its own place. The schemes that the web view serves load (http, https, the own
// origin's, about, data, blob); mailto: and tel: go to the desktop; file: and every other scheme is refused.
Opening navigation_opening(std::string_view address);

// Whether two addresses share scheme, host and port, an absent port counting as the scheme's default.
// Hosts compare without regard to case; anything that does not parse is nobody's site.
bool same_site(std::string_view address, std::string_view site);

}  // namespace orvelle::shell::policy
