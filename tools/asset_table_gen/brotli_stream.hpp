#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace orvelle::tools {

// The stream header of a Brotli stream and the header of its first meta-block, as stored.
struct BrotliStreamHeader {
  // The window size code: the window is 2^code - 16 bytes.
  unsigned window_bits;
  bool last;
  // A last meta-block that holds no data (the whole stream of an empty input).
  bool empty;
  bool metadata;
  bool uncompressed;
  // The declared length of the first meta-block's data; 0 for an empty or metadata block.
  std::uint32_t length;
};

std::expected<BrotliStreamHeader, std::string> read_stream_header(std::span<const std::uint8_t> stream);

// Compresses `data` at quality 11 with window size code 22 and checks that the result is what the asset
// table stores: one compressed meta-block, marked last, declaring the whole input (an empty input gives
// the empty last meta-block), that decodes back to `data` and ends at its last byte.
std::expected<std::vector<std::uint8_t>, std::string> compress_asset(std::span<const std::uint8_t> data);

}  // namespace orvelle::tools
