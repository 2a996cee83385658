// Version parsing: an accepted text is its own text form, and precedence is a strong order that agrees
// with equality up to build metadata. The input is one version, or two separated by a newline.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/semver.hpp"

namespace {

using orvelle::platform::Version;

void require(bool holds) {
  if (!holds) std::abort();
}

bool equal_but_build(Version a, Version b) {
  a.build.clear();
  b.build.clear();
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input{reinterpret_cast<const char*>(data), size};
  const std::size_t newline = input.find('\n');
  const std::string_view first = input.substr(0, newline);

  const auto a = Version::parse(first);
  if (!a) {
    require(a.error().position <= first.size());
    require(!a.error().message().empty());
    return 0;
  }
  require(a->to_string() == first);
  require(Version::parse(a->to_string()) == a);
  require(orvelle::platform::compare_precedence(*a, *a) == std::strong_ordering::equal);

  if (newline == std::string_view::npos) return 0;
  const auto b = Version::parse(input.substr(newline + 1));
  if (!b) return 0;
  const auto ab = orvelle::platform::compare_precedence(*a, *b);
  const auto ba = orvelle::platform::compare_precedence(*b, *a);
  require(ab == 0 ? ba == 0 : (ab < 0) == (ba > 0));
  require((ab == 0) == equal_but_build(*a, *b));
  return 0;
}
