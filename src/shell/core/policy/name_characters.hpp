#pragma once

#include <span>

namespace orvelle::shell::policy {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// The characters that a proposed download name never keeps, in ascending, disjoint ranges: the path
// separators and their look-alikes, controls, format characters, line and paragraph separators and every
// default-ignorable code point. Generated from Unicode's tables when the program is built.
std::span<const CodePointRange> name_replaced_characters() noexcept;

}  // namespace orvelle::shell::policy
