/*
 * Turns one window's settings into a WindowPlan. address_of reads the kind of address from the
 * settings' url variant and passes its text to resolve_window_address. That function refuses a
 * "data" scheme on external and custom-scheme addresses, and joins an application path onto the
 * front-end address, or onto the own root when there is none. plan_window then adds a position
 * when both coordinates are set.
 */
#include "shell/core/run/window_plan.hpp"

#include <algorithm>
#include <cctype>

#include "platform/expected_ops.hpp"
#include "shell/core/origin/own_origin.hpp"

namespace orvelle::shell {
namespace {

using platform::transform;

// The scheme is whatever precedes the first ':' and matches "data" in any letter case, so
// "DATA:text/plain,x" is refused too; an address without any ':' has no scheme at all.
bool has_data_scheme(std::string_view address) {
  const auto colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = address.substr(0, colon);
  // Only `a` is lowered, since the other side is always the lowercase literal "data"; the size
  // check comes first so "dat:" or "datas:" never reach the comparison.
  return scheme.size() == 4 && std::ranges::equal(scheme, std::string_view{"data"}, [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

std::expected<std::string, ShellError> address_of(const context::WindowSettings& window,
                                                  std::optional<std::string_view> frontendAddress) {
  struct Visitor {
    const context::WindowSettings& window;
    std::optional<std::string_view> frontend;
    std::expected<std::string, ShellError> operator()(const context::ExternalAddress& a) const {
      return resolve_window_address(window.label, AddressKind::External, a.url.text(), frontend);
    }
    std::expected<std::string, ShellError> operator()(const context::ApplicationPath& a) const {
      return resolve_window_address(window.label, AddressKind::ApplicationPath, a.path.generic_string(), frontend);
    }
    std::expected<std::string, ShellError> operator()(const context::CustomSchemeAddress& a) const {
      return resolve_window_address(window.label, AddressKind::CustomScheme, a.url.text(), frontend);
    }
  };
  // The visitor carries the label and the front-end address so each alternative can pass them
  // along with its own kind and text.
  return std::visit(Visitor{window, frontendAddress}, window.url);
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
  // Only the exact text "index.html" maps to the base, which is returned unchanged and without an
  // added '/'.
  if (text == "index.html") return base;
  std::string path{text};
  std::ranges::replace(path, '\\', '/');
  const auto start = path.find_first_not_of('/');
  path.erase(0, start == std::string::npos ? path.size() : start);
  if (base.empty() || base.back() != '/') base += '/';
  return base + path;
}

std::expected<WindowPlan, ShellError> plan_window(const context::WindowSettings& w,
                                                  std::optional<std::string_view> frontendAddress) {
  return address_of(w, frontendAddress) | transform([&w](std::string address) {
           WindowPlan p{.settings = w, .address = std::move(address), .position = std::nullopt};
           // A window with only one of x and y set gets no position.
           if (w.x && w.y) p.position = WindowPlan::Position{*w.x, *w.y};
           return p;
         });
}

}  // namespace orvelle::shell
