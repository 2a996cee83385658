// The sending page's origin: a page counts as the application's own only when its address, as written, is
// on the own origin or on the front-end address's scheme and host and under its path: nothing that merely
// looks like them, and no user name. The input is the front-end address (an empty first line: none) and the page's
// address after the first newline.
#include "shell/core/bridge/sender_origin.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "shell/core/origin/own_origin.hpp"

namespace {

using orvelle::fuzz::require;

struct Written {
  std::string_view scheme;
  // Without the user and the port.
  std::string_view host;
  std::string_view path;
  bool userinfo = false;
};

// The parts of a "scheme://authority/path" address as its text has them.
std::optional<Written> written(std::string_view address) {
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos || address.substr(colon + 1, 2) != "//") return std::nullopt;
  Written parts;
  parts.scheme = address.substr(0, colon);
  std::string_view rest = address.substr(colon + 3);
  const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authorityEnd);
  rest.remove_prefix(authorityEnd);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    parts.userinfo = true;
    authority.remove_prefix(at + 1);
  }
  const std::size_t bracket = authority.rfind(']');
  const std::size_t port = authority.rfind(':');
  if (port != std::string_view::npos && (bracket == std::string_view::npos || port > bracket)) {
    authority = authority.substr(0, port);
  }
  parts.host = authority;
  parts.path = rest.substr(0, std::min(rest.find_first_of("?#"), rest.size()));
  return parts;
}

bool on_own_origin(std::string_view address) {
  const std::string_view origin = orvelle::shell::kOwnOrigin;
  return address.starts_with(origin) &&
         (address.size() == origin.size() ||
          std::string_view{"/?#"}.find(address[origin.size()]) != std::string_view::npos);
}

bool under(std::string_view base, std::string_view path) {
  if (base.empty() || base == "/") return true;
  if (base.back() == '/') return path.starts_with(base);
  return path == base || (path.starts_with(base) && path.size() > base.size() && path[base.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = orvelle::fuzz::text_of(data, size);
  const std::string_view frontendText = orvelle::fuzz::take_field(rest);
  const std::string frontendCopy{frontendText};
  const std::optional<std::string_view> frontend =
      frontendText.empty() ? std::nullopt : std::optional<std::string_view>{frontendCopy};
  const std::string address{rest};

  const orvelle::shell::SenderOrigin senders{frontend};
  const auto origin = senders.of(address);
  if (const auto* remote = std::get_if<orvelle::context::RemotePage>(&origin)) {
    require(remote->address.data() == address.data() && remote->address.size() == address.size(),
            "a remote page is described by its own address");
    return 0;
  }
  if (on_own_origin(address)) return 0;
  require(frontend.has_value(), "without a front-end address only the own origin is local");
  const auto base = written(*frontend);
  // A front-end address without an authority ("about:blank") is left to the check's own reading.
  if (!base) return 0;
  const auto page = written(address);
  require(page.has_value(), "a page local to a front-end address with an authority is written with one");
  require(!page->userinfo, "a local page names no user");
  require(page->scheme == base->scheme && page->host == base->host, "a local page has the front-end's scheme and host");
  require(under(base->path, page->path), "a local page lies under the front-end's path");
  return 0;
}
