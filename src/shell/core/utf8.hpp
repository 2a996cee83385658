#pragma once

#include <string>
#include <string_view>

namespace orvelle::shell {

// The bytes as UTF-8 text: each maximal ill-formed subsequence becomes one U+FFFD, as the Unicode
// standard recommends, and every well-formed sequence is kept.
std::string utf8_lossy(std::string_view bytes);

}  // namespace orvelle::shell
