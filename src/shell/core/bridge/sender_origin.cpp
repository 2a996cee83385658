#include "shell/core/bridge/sender_origin.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

namespace orvelle::shell {
namespace {

std::optional<boost::urls::url_view> parse(std::string_view address) {
  auto parsed = boost::urls::parse_uri(address);
  if (!parsed) return std::nullopt;
  return *parsed;
}

bool same_origin(const boost::urls::url_view& a, const boost::urls::url_view& b) {
  return a.scheme_id() == b.scheme_id() && a.scheme() == b.scheme() && a.encoded_host() == b.encoded_host() &&
         a.port_number() == b.port_number() && a.has_port() == b.has_port();
}

bool on_own_origin(const boost::urls::url_view& page) {
  return page.scheme() == kOwnScheme && page.encoded_host() == "localhost" && !page.has_port() &&
         !page.has_userinfo();
}

bool under(const boost::urls::url_view& page, const boost::urls::url_view& base) {
  if (!same_origin(page, base) || page.has_userinfo()) return false;
  std::string_view basePath = base.encoded_path();
  const std::string_view pagePath = page.encoded_path();
  if (basePath.empty() || basePath == "/") return true;
  if (basePath.back() == '/') return pagePath.starts_with(basePath);
  return pagePath == basePath || (pagePath.starts_with(basePath) && pagePath[basePath.size()] == '/');
}

}  // namespace

bool is_local_address(std::string_view address, std::optional<std::string_view> frontendAddress) {
  const auto page = parse(address);
  if (!page) return false;
  if (on_own_origin(*page)) return true;
  if (!frontendAddress) return false;
  const auto base = parse(*frontendAddress);
  return base && under(*page, *base);
}

}  // namespace orvelle::shell
