/*
 * Checks and repairs UTF-8 one sequence at a time. decode_utf8 reads the lead byte through
 * lead_byte to learn the sequence length, the allowed range of the second byte and the payload
 * bits, then takes continuation bytes until one does not fit. is_utf8 and utf8_lossy both walk the
 * text with it, advancing by each step's size.
 */
#include "platform/utf8.hpp"

#include <cstdint>

namespace orvelle::platform {
namespace {

// Appended once for each ill-formed subsequence that utf8_lossy replaces.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct LeadByte {
  // Zero marks a byte that cannot start a sequence.
  std::size_t length;
  // The range the second byte must lie in; it excludes overlong forms, surrogates and code points past
  // U+10FFFF.
  std::uint8_t second_min;
  std::uint8_t second_max;
  // The bits of the code point that the lead byte carries.
  std::uint8_t bits;
};

// Bytes 0x80 to 0xC1 and 0xF5 to 0xFF fall through to length 0.
constexpr LeadByte lead_byte(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF, 0x1F};
  if (b == 0xE0) return {3, 0xA0, 0xBF, 0x0F};
  if (b == 0xED) return {3, 0x80, 0x9F, 0x0F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF, 0x0F};
  if (b == 0xF0) return {4, 0x90, 0xBF, 0x07};
  if (b == 0xF4) return {4, 0x80, 0x8F, 0x07};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF, 0x07};
  return {0, 0, 0, 0};
}

}  // namespace

Utf8Step decode_utf8(std::string_view text, std::size_t pos) {
  // The caller must keep `pos` below text.size().
  const auto b = static_cast<std::uint8_t>(text[pos]);
  if (b < 0x80) return {b, 1, true};
  const LeadByte lead = lead_byte(b);
  // A lone continuation byte or a forbidden lead is one invalid byte.
  if (lead.length == 0) return {0, 1, false};
  char32_t ch = b & lead.bits;
  std::size_t taken = 1;
  // The first byte that does not fit is left for the next step, so decoding resynchronises there;
  // a sequence cut off by the end of the text comes back invalid with the bytes it had.
  while (taken < lead.length && pos + taken < text.size()) {
    const auto next = static_cast<std::uint8_t>(text[pos + taken]);
    const bool fits = taken == 1 ? next >= lead.second_min && next <= lead.second_max : next >= 0x80 && next <= 0xBF;
    if (!fits) break;
    // Example: 0xC3 0xA9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    ch = (ch << 6) | (next & 0x3FU);
    ++taken;
  }
  return {ch, taken, taken == lead.length};
}

// An empty text passes.
bool is_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Step step = decode_utf8(bytes, i);
    if (!step.valid) return false;
    i += step.size;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  // Only a first guess; replacements may make the result longer.
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Step step = decode_utf8(bytes, i);
    if (step.valid) {
      text.append(bytes.substr(i, step.size));
    } else {
      text += kReplacement;
    }
    i += step.size;
  }
  return text;
}

}  // namespace orvelle::platform
