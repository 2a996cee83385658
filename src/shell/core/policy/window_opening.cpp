/*
 * Classifies requested addresses by their scheme, taken from the text before the first colon, and
 * for new windows also by whether the address lies on the window's site. same_site compares parsed
 * URIs by lower-cased scheme and host and by port, with the web defaults filled in. Both
 * classifiers refuse anything without a valid scheme.
 */
#include "shell/core/policy/window_opening.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>

#include "shell/core/origin/own_origin.hpp"

namespace orvelle::shell::policy {
namespace {

std::optional<boost::urls::url_view> parse(std::string_view address) {
  auto parsed = boost::urls::parse_uri(address);
  if (!parsed) return std::nullopt;
  return *parsed;
}

std::string lower(std::string_view text) {
  std::string out{text};
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The scheme by the generic syntax alone: data:, javascript: and mailto: addresses keep characters in their
// paths that a full parse refuses.
std::optional<std::string> scheme_of(std::string_view address) {
  // No colon, as in a relative path, or a colon at position 0, an empty scheme, yields no scheme,
  // so the address is refused.
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view scheme = address.substr(0, colon);
  const auto allowed = [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; };
  // The scheme must start with a letter and hold only letters, digits, '+', '-' and '.'. A drive
  // prefix such as "C:" still passes as scheme "c" and is refused later.
  if (!std::isalpha(static_cast<unsigned char>(scheme.front())) || !std::ranges::all_of(scheme, allowed)) {
    return std::nullopt;
  }
  return lower(scheme);
}

bool is_web(std::string_view scheme) { return scheme == "http" || scheme == "https"; }
bool is_desktop_only(std::string_view scheme) { return scheme == "mailto" || scheme == "tel"; }

std::uint32_t effective_port(const boost::urls::url_view& url, std::string_view scheme) {
  if (url.has_port()) return url.port_number();
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return 0;
}

}  // namespace

bool same_site(std::string_view address, std::string_view site) {
  const auto a = parse(address);
  const auto b = parse(site);
  // mailto: and data: addresses have no authority and therefore no host, so they are never on any
  // site.
  if (!a || !b || !a->has_authority() || !b->has_authority()) return false;
  // a's scheme serves both port lookups; this only matters once the schemes have compared equal.
  const std::string scheme = lower(a->scheme());
  return scheme == lower(b->scheme()) && lower(a->encoded_host()) == lower(b->encoded_host()) &&
         effective_port(*a, scheme) == effective_port(*b, scheme);
}

Opening new_window_opening(std::string_view address, std::string_view windowAddress) {
  const auto scheme = scheme_of(address);
  if (!scheme) return Opening::Refused;
  // An own-scheme address off the window's site falls through to the refusal.
  if ((is_web(*scheme) || *scheme == kOwnScheme) && same_site(address, windowAddress)) return Opening::InShell;
  if (is_web(*scheme) || is_desktop_only(*scheme)) return Opening::OnDesktop;
  return Opening::Refused;
}

Opening navigation_opening(std::string_view address) {
  static constexpr std::array<std::string_view, 5> kServed{"http", "https", "about", "data", "blob"};
  const auto scheme = scheme_of(address);
  if (!scheme) return Opening::Refused;
  if (*scheme == kOwnScheme || std::ranges::find(kServed, *scheme) != kServed.end()) return Opening::InShell;
  if (is_desktop_only(*scheme)) return Opening::OnDesktop;
  return Opening::Refused;
}

}  // namespace orvelle::shell::policy
