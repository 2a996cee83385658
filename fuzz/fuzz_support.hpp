#pragma once

// What the fuzz targets share: failing a property, and reading an input as fields of text.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/utf8.hpp"

namespace orvelle::fuzz {

// Ends the run when a property fails, naming it; libFuzzer keeps the input that made it fail.
inline void require(bool holds, std::string_view property) {
  if (holds) return;
  std::fprintf(stderr, "property failed: %.*s\n", static_cast<int>(property.size()), property.data());
  std::abort();
}

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Takes the text before the first `separator`, and the separator, off the front of `rest`; all of it when
// there is none.
inline std::string_view take_field(std::string_view& rest, char separator = '\n') {
  const std::size_t end = rest.find(separator);
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return field;
}

inline bool valid_utf8(std::string_view text) { return platform::is_utf8(text); }

}  // namespace orvelle::fuzz
