// Address parsing: an accepted text is a fixed point (its normalised text parses to the same address),
// and its parts, with their delimiters, make up exactly that text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/url.hpp"

namespace {

using orvelle::platform::Url;

void require(bool holds) {
  if (!holds) std::abort();
}

// Takes `part` off the front of `rest`.
bool take(std::string_view& rest, std::string_view part) {
  if (!rest.starts_with(part)) return false;
  rest.remove_prefix(part.size());
  return true;
}

// The port's digits as written: leading zeros are the only freedom a normalised text keeps.
bool take_port(std::string_view& rest, std::uint16_t port) {
  while (rest.starts_with('0') && rest.size() > 1 && rest[1] >= '0' && rest[1] <= '9') rest.remove_prefix(1);
  return take(rest, std::to_string(port));
}

bool parts_make_text(const Url& url) {
  std::string_view rest = url.text();
  if (!take(rest, url.scheme()) || !take(rest, ":")) return false;
  if (const auto host = url.host()) {
    if (!take(rest, "//")) return false;
    const bool has_userinfo = host->data() != rest.data();
    if (!take(rest, url.username())) return false;
    if (const auto password = url.password()) {
      if (!take(rest, ":") || !take(rest, *password)) return false;
    }
    if (has_userinfo && !take(rest, "@")) return false;
    if (!take(rest, *host)) return false;
    if (const auto port = url.port()) {
      if (!take(rest, ":") || !take_port(rest, *port)) return false;
    }
    if (!url.path().empty() && !url.path().starts_with('/')) return false;
  } else if (!url.username().empty() || url.password() || url.port() || url.path().starts_with("//")) {
    return false;
  }
  if (!take(rest, url.path())) return false;
  if (const auto query = url.query()) {
    if (!take(rest, "?") || !take(rest, *query)) return false;
  }
  if (const auto fragment = url.fragment()) {
    if (!take(rest, "#") || !take(rest, *fragment)) return false;
  }
  return rest.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text{reinterpret_cast<const char*>(data), size};
  const auto url = Url::parse(text);
  if (!url) return 0;
  const auto again = Url::parse(url->text());
  require(again.has_value() && *again == *url);
  require(parts_make_text(*url));
  return 0;
}
