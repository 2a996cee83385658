#pragma once

#include <optional>
#include <string_view>

namespace orvelle::shell {

// The shell's own origin on this platform: a URI scheme of the shell's, registered with the web engine.
inline constexpr std::string_view kOwnScheme = "trevane";
inline constexpr std::string_view kOwnOrigin = "trevane://localhost";
// The address of the origin's root page.
inline constexpr std::string_view kOwnRoot = "trevane://localhost/";

// Whether a page counts as one of the application's own: its document's address is on the own origin, or,
// when the front-end source is an address, on that address's origin and under its path. Anything that does
// not parse is remote.
bool is_local_address(std::string_view address, std::optional<std::string_view> frontendAddress);

}  // namespace orvelle::shell
