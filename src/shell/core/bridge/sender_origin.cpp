#include "shell/core/bridge/sender_origin.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "shell/core/origin/own_origin.hpp"

namespace orvelle::shell {
namespace {

// The address, when it is one. The parser also takes an authority followed by a path that does not begin with
// "/" ("http://h:80x/" as port 80 and path "x/") and a port past 65535, which it wraps around; neither is an
// address, so neither can name the front end's origin.
std::optional<boost::urls::url_view> parse(std::string_view address) {
  auto parsed = boost::urls::parse_uri(address);
  if (!parsed) return std::nullopt;
  const auto path = parsed->encoded_path();
  if (parsed->has_authority() && !path.empty() && !path.starts_with('/')) return std::nullopt;
  const auto port = parsed->port();
  if (port.size() > 5 || (!port.empty() && std::stoul(std::string{port}) > 65535)) return std::nullopt;
  return *parsed;
}

std::optional<std::string_view> host_of(const boost::urls::url_view& address) {
  if (!address.has_authority()) return std::nullopt;
  return address.encoded_host();
}

std::optional<std::uint16_t> port_of(const boost::urls::url_view& address) {
  if (!address.has_port()) return std::nullopt;
  return address.port_number();
}

bool on_own_origin(const boost::urls::url_view& page) {
  return page.scheme() == kOwnScheme && page.encoded_host() == kOwnHost && !page.has_port() && !page.has_userinfo();
}

}  // namespace

SenderOrigin::SenderOrigin(std::optional<std::string_view> frontendAddress) {
  if (!frontendAddress) return;
  if (const auto base = parse(*frontendAddress)) {
    const auto host = host_of(*base);
    frontend_ = Base{std::string{base->scheme()}, host ? std::optional<std::string>{*host} : std::nullopt,
                     port_of(*base), std::string{base->encoded_path()}};
  }
}

context::PageOrigin SenderOrigin::of(std::string_view address) const {
  const context::PageOrigin remote{context::RemotePage{address}};
  const auto page = parse(address);
  if (!page) return remote;
  if (on_own_origin(*page)) return context::LocalPage{};
  if (!frontend_ || page->has_userinfo() || page->scheme() != frontend_->scheme || host_of(*page) != frontend_->host ||
      port_of(*page) != frontend_->port) {
    return remote;
  }
  const std::string_view base = frontend_->path;
  const std::string_view path = page->encoded_path();
  const bool under = base.empty() || base == "/" ||
                     (base.back() == '/' ? path.starts_with(base)
                                         : path == base || (path.starts_with(base) && path[base.size()] == '/'));
  return under ? context::PageOrigin{context::LocalPage{}} : remote;
}

}  // namespace orvelle::shell
