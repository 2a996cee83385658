#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvelle::assets {

// Decodes one whole Brotli stream into a new buffer. Nothing when the bytes are no valid stream, stop
// short of its end, or go on past it.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream);

}  // namespace orvelle::assets
