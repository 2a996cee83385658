/*
 * Makes the bridge secret and compares candidates with it. draw fills 16 bytes from getrandom, and
 * from_bytes spells them as lower-case hex.
 */
#include "shell/core/bridge/invoke_key.hpp"

#include <sys/random.h>

#include <cerrno>

namespace orvelle::shell {

std::expected<InvokeKey, std::error_code> InvokeKey::draw() {
  std::array<std::uint8_t, kBytes> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may return fewer bytes than asked, so the loop continues from `filled`.
    const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      // A signal interrupted the call; it is simply tried again.
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code{errno, std::system_category()});
    }
    filled += static_cast<std::size_t>(n);
  }
  return from_bytes(bytes);
}

InvokeKey InvokeKey::from_bytes(const std::array<std::uint8_t, kBytes>& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(kTextLength);
  for (const std::uint8_t b : bytes) {
    // High nibble first, so 0x3F becomes "3f".
    text += kHex[b >> 4U];
    text += kHex[b & 0x0FU];
  }
  return InvokeKey{std::move(text)};
}

bool InvokeKey::matches(std::string_view candidate) const noexcept {
  // Only the length, which is fixed for every key, can end the comparison early.
  if (candidate.size() != text_.size()) return false;
  unsigned difference = 0;
  for (std::size_t i = 0; i < text_.size(); ++i) {
    // Every differing bit is OR-ed in without branching, so the loop runs the full length wherever
    // the texts differ.
    difference |= static_cast<unsigned>(static_cast<unsigned char>(text_[i])) ^
                  static_cast<unsigned>(static_cast<unsigned char>(candidate[i]));
  }
  return difference == 0;
}

}  // namespace orvelle::shell
