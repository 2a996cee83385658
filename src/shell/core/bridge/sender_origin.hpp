#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "context/access_authority.hpp"

namespace orvelle::shell {

// Where a message's sending document comes from, as the access check takes it. A page counts as one of the
// application's own when its document's address is on the own origin or, when the front-end source is an
// address, on that address's origin and under its path. Anything that does not parse is remote.
class SenderOrigin {
 public:
  // The front-end address is read here, once.
  explicit SenderOrigin(std::optional<std::string_view> frontendAddress);

  // A remote origin views `address`, which must outlive it.
  context::PageOrigin of(std::string_view address) const;

 private:
  struct Base {
    std::string scheme;
    // Nothing for an address without an authority.
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    std::string path;
  };
  std::optional<Base> frontend_;
};

}  // namespace orvelle::shell
