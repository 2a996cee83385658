#pragma once

#include <cstddef>

namespace orvelle::platform {

// Ends the process at once after a failed allocation of `size` bytes: writes "memory allocation of <size>
// bytes failed" and a line break to standard error, then aborts. Nothing unwinds and nothing is released;
// the writing itself allocates nothing.
[[noreturn]] void abort_allocation_failure(std::size_t size) noexcept;

}  // namespace orvelle::platform
