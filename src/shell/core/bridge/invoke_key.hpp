#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace orvelle::shell {

// This run's secret that every bridge message must carry. 128 bits from the system's random source, held
// as 32 lower-case hex digits. It has no stream operator and no debug form on purpose: it is never logged.
class InvokeKey {
 public:
  static constexpr std::size_t kBytes = 16;
  // The length of its text, in hex digits; a text of another length is no key.
  static constexpr std::size_t kTextLength = 2 * kBytes;

  // Draws a fresh key from getrandom(2).
  static std::expected<InvokeKey, std::error_code> draw();
  // A key of the given bytes, for tests that need a known key.
  static InvokeKey from_bytes(const std::array<std::uint8_t, kBytes>& bytes);

  // The key as it travels in the start-up script and in every message.
  const std::string& text() const noexcept { return text_; }
  // Compares in time that does not depend on where the texts differ.
  bool matches(std::string_view candidate) const noexcept;

 private:
  explicit InvokeKey(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace orvelle::shell
