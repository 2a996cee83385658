#pragma once

// How the shell's own origin answers a request from the embedded assets, without any backend type: the
// backend hands over the request's address and sends back what comes out.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_access.hpp"
#include "platform/joined_text.hpp"
#include "context/app_settings.hpp"

namespace orvelle::shell {

// The shell's own origin on this platform: a URI scheme of the shell's, registered with the web engine.
inline constexpr std::string_view kOwnScheme = "trevane";
inline constexpr std::string_view kOwnHost = "localhost";
namespace detail {
inline constexpr std::string_view kSchemeSeparator = "://";
inline constexpr std::string_view kRootPath = "/";
}  // namespace detail
// "trevane://localhost"
inline constexpr std::string_view kOwnOrigin = platform::joined_text<kOwnScheme, detail::kSchemeSeparator, kOwnHost>;
// The address of the origin's root page.
inline constexpr std::string_view kOwnRoot = platform::joined_text<kOwnOrigin, detail::kRootPath>;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct OwnOriginResponse {
  std::uint16_t status;
  std::string media_type;
  std::vector<std::uint8_t> body;
  // Sent in this order, after the media type.
  HeaderList headers;
};

// The nonces that the shell's own scripts and styles carry in the page being served.
struct PageNonces {
  std::optional<std::string> script;
  std::optional<std::string> style;
};

// The path of a request: the address cut at the first "?" or "#", without the origin (an address of
// another origin gives the empty path) and one trailing "/", percent-decoded with invalid UTF-8 replaced,
// less one leading "/". A path that names the root, whose asset key is "/", is "index.html": the empty
// path as much as "/" from "//" or "/%2F", or "." and "\".
std::string request_path(std::string_view address, std::string_view origin);

// The asset key of a path: "/" and "\" both separate; empty and "." components vanish; components are
// joined with "/" after a "/" root.
std::string asset_key(std::string_view path);

// The keys tried for a path, in order: the path, the path with ".html", with "/index.html", and
// "index.html".
std::array<std::string, 4> candidate_keys(std::string_view path);

// The media type of an asset: from its first bytes where they are recognised, else from the key's
// extension, else "application/octet-stream".
std::string_view media_type(std::string_view key, std::span<const std::uint8_t> content);

// The policy header value for a page: the configured policy in directive form, with the nonces and the
// page's hashes added to "script-src" and "style-src" unless those stay as written.
std::string page_policy(const context::ContentSecurityPolicy& policy, const context::KeepCspUnmodified& keep,
                        std::span<const assets::PolicyHash> hashes, const PageNonces& nonces);

// The name under which a configured response header is sent: its setting's key, except the permission
// policy's "Permission-Policy", which goes out as "Permissions-Policy", the header the engines read.
std::string_view sent_header_name(const context::ResponseHeaderField& field);

// The answer to a request of the own origin: the first candidate key that `assets` finds, with the
// configured response headers and, for a page, the configured policy; or status 500 with
// "asset not found: " and the path.
OwnOriginResponse answer_own_origin(const assets::AssetAccess& assets, std::string_view address,
                                    std::string_view origin, const context::SecuritySettings& security,
                                    const PageNonces& nonces = {});

}  // namespace orvelle::shell
