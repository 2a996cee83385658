#pragma once

#include <cstdint>
#include <span>

namespace orvelle::context {

// The 32 by 32 pixels of the default window icon, in read-only data: rows from the top down, each pixel
// red, green, blue, alpha, every pixel opaque.
std::span<const std::uint8_t, 4096> window_icon_pixels() noexcept;

}  // namespace orvelle::context
