/*
 * Builds the failure line in a fixed buffer on the stack and then aborts, so reporting the failure
 * needs no heap memory.
 */
#include "platform/alloc_failure.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "platform/fatal.hpp"

namespace orvelle::platform {

void abort_allocation_failure(std::size_t size) noexcept {
  constexpr std::string_view kHead = "memory allocation of ";
  constexpr std::string_view kTail = " bytes failed\n";
  // Twenty characters hold the largest 64-bit size_t in decimal, which has 20 digits.
  char line[kHead.size() + 20 + kTail.size()];
  char* end = std::copy(kHead.begin(), kHead.end(), line);
  end = std::to_chars(end, line + sizeof line, size).ptr;
  end = std::copy(kTail.begin(), kTail.end(), end);
  (void)write_stderr({line, static_cast<std::size_t>(end - line)});
  std::abort();
}

}  // namespace orvelle::platform
