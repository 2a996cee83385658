/*
 * Turns arbitrary bytes into valid UTF-8 in one pass. ASCII bytes are copied as they are. For any
 * other byte, the lead byte's table entry gives the sequence length and the range its second byte
 * must lie in, and each later byte must be a continuation byte. A sequence that fits is copied
 * whole; anything else becomes one kReplacement.
 */
#include "shell/core/utf8.hpp"

#include <cstdint>

namespace orvelle::shell {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadByte {
  std::size_t length;
  // The range the second byte must lie in; it excludes overlong forms, surrogates and code points past
  // U+10FFFF.
  std::uint8_t second_min;
  std::uint8_t second_max;
};

constexpr LeadByte lead_byte(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  return {0, 0, 0};
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b < 0x80) {
      text += bytes[i++];
      continue;
    }
    const LeadByte lead = lead_byte(b);
    std::size_t valid = lead.length == 0 ? 0 : 1;
    while (valid > 0 && valid < lead.length && i + valid < bytes.size()) {
      const auto next = static_cast<std::uint8_t>(bytes[i + valid]);
      const bool fits = valid == 1 ? next >= lead.second_min && next <= lead.second_max : next >= 0x80 && next <= 0xBF;
      if (!fits) {
        break;
      }
      ++valid;
    }
    if (valid != 0 && valid == lead.length) {
      text.append(bytes.substr(i, valid));
      i += valid;
    } else {
      text += kReplacement;
      // A broken prefix is consumed whole. So E2 82 41 yields one replacement and then "A". E0 80
      // yields two, since 80 lies outside E0's second-byte range and then leads nothing on its
      // own.
      i += valid == 0 ? 1 : valid;
    }
  }
  return text;
}

}  // namespace orvelle::shell
