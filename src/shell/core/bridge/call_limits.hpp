#pragma once

#include <bit>
#include <cstddef>
#include <string>
#include <string_view>

#include "context/command_names.hpp"
#include "context/permission_group_data.hpp"

// What one call of a page may carry. The web process extension enforces it before a message crosses into
// the UI process, the backend once more when it arrives. Sizes count bytes of UTF-8.
namespace orvelle::shell::bridge {

// Twice the longest command key of the access manifest, rounded up to a power of two: a longer text names
// no command, so it is refused before it is copied, and never echoed.
inline constexpr std::size_t kMaxCommandBytes = std::bit_ceil(2 * context::permission_data::kLongestCommandKey);

// The largest argument text the backend reads; a bigger call is rejected before it is parsed.
inline constexpr std::size_t kMaxArgumentBytes = 8 * 1024 * 1024;
// The channel fetch takes one channel number.
inline constexpr std::size_t kMaxChannelFetchArgumentBytes = 1024;
// The deepest nesting of arrays and objects that the backend reads in the arguments.
inline constexpr std::size_t kMaxArgumentDepth = 64;

// The largest argument text that a call of `command` may have.
constexpr std::size_t argument_limit(std::string_view command) {
  return command == context::kChannelFetchCommand ? kMaxChannelFetchArgumentBytes : kMaxArgumentBytes;
}

// What the calls of one web view that still wait for their answers may hold together: their texts, and
// kCallBytes each for the message around them. So a few calls of the largest arguments fit, and some
// 400,000 small ones.
inline constexpr std::size_t kMaxBytesInFlight = 64 * 1024 * 1024;
inline constexpr std::size_t kCallBytes = 64;

// The longest address of a sending document that a call carries: far beyond what a dashboard navigates to,
// and small beside the arguments, so that a page cannot make each of its calls carry megabytes through its
// address.
inline constexpr std::size_t kMaxSenderAddressBytes = 64 * 1024;

inline constexpr std::string_view kTooManyCallsInFlight = "too many calls in flight";
inline constexpr std::string_view kCommandHoldsNul = "the command holds a NUL character";
inline constexpr std::string_view kCommandNotUtf16 = "the command is not valid UTF-16: it holds a lone surrogate";
// What the backend answers for a command text that did not arrive as UTF-8, which the extension never sends.
inline constexpr std::string_view kCommandNotUtf8 = "the command is not valid UTF-8";

// "the command is longer than " + kMaxCommandBytes + " bytes"
inline std::string command_too_long() {
  return "the command is longer than " + std::to_string(kMaxCommandBytes) + " bytes";
}

// "the page's address is longer than " + kMaxSenderAddressBytes + " bytes"
inline std::string sender_address_too_long() {
  return "the page's address is longer than " + std::to_string(kMaxSenderAddressBytes) + " bytes";
}

// "the arguments are larger than " + limit + " bytes"
inline std::string arguments_too_large(std::size_t limit) {
  return "the arguments are larger than " + std::to_string(limit) + " bytes";
}

}  // namespace orvelle::shell::bridge
