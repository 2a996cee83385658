#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvelle::platform {

// One step through UTF-8 text.
struct Utf8Step {
  // The code point; meaningless when the sequence is not valid.
  char32_t ch = 0;
  // The bytes taken: a valid sequence whole, or else the maximal ill-formed subsequence (at least 1).
  std::size_t size = 1;
  bool valid = false;
};

// Decodes the sequence at `pos` (before the end) strictly: no overlong forms, no surrogates, nothing past
// U+10FFFF.
Utf8Step decode_utf8(std::string_view text, std::size_t pos);

// Whether the bytes are UTF-8 text throughout.
bool is_utf8(std::string_view bytes);

// The bytes as UTF-8 text: each maximal ill-formed subsequence becomes one U+FFFD, as the Unicode
// standard recommends, and every well-formed sequence is kept.
std::string utf8_lossy(std::string_view bytes);

}  // namespace orvelle::platform
