#include "shell/core/run/window_plan.hpp"

#include <algorithm>
#include <cctype>

#include "shell/core/bridge/sender_origin.hpp"

namespace orvelle::shell {
namespace {

bool has_data_scheme(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = address.substr(0, colon);
  return scheme.size() == 4 && std::ranges::equal(scheme, std::string_view{"data"}, [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

}  // namespace

std::expected<std::string, ShellError> resolve_window_address(std::string_view label, AddressKind kind,
                                                              std::string_view text,
                                                              std::optional<std::string_view> frontendAddress) {
  if (kind != AddressKind::ApplicationPath) {
    if (has_data_scheme(text)) return std::unexpected(error::DataAddress{std::string{label}});
    return std::string{text};
  }
  std::string base{frontendAddress.value_or(kOwnRoot)};
  if (text == "index.html") return base;
  std::string path{text};
  std::ranges::replace(path, '\\', '/');
  const auto start = path.find_first_not_of('/');
  path.erase(0, start == std::string::npos ? path.size() : start);
  if (base.empty() || base.back() != '/') base += '/';
  return base + path;
}

}  // namespace orvelle::shell
