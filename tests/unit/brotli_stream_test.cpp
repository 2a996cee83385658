/*
 * Tests read_stream_header, which reads the opening fields of a Brotli stream, and compress_asset,
 * which must give one last compressed meta-block. pack builds each stream bit by bit, so every
 * header field's stored value is written out. The header cases then check the window size, the
 * four flags and the block length. The compress tests decode their output with
 * assets::brotli_decode to check the round trip, and feed random noise to reach the refusal.
 */
#include "brotli_stream.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "assets/brotli_decode.hpp"

namespace orvelle::tools {
namespace {

// Packs (value, bit count) fields least significant bit first, as a Brotli stream stores them.
std::vector<std::uint8_t> pack(std::initializer_list<std::pair<std::uint32_t, unsigned>> fields) {
  std::vector<std::uint8_t> bytes;
  // Counts bits across all fields, so a field may straddle bytes; e.g. {{0,1},{1,1},{1,1}} sets
  // bits 1 and 2 of a single byte, giving 0x06.
  std::size_t at = 0;
  for (const auto& [value, count] : fields) {
    for (unsigned i = 0; i < count; ++i, ++at) {
      // A fresh zero byte starts every eighth bit, so the last byte is padded with zero bits.
      if (at % 8 == 0) {
        bytes.push_back(0);
      }
      // Bit i of the value goes into bit at % 8 of the current byte.
      bytes.back() = static_cast<std::uint8_t>(bytes.back() | (((value >> i) & 1u) << (at % 8)));
    }
  }
  return bytes;
}

struct HeaderCase {
  const char* name;
  std::vector<std::uint8_t> stream;
  BrotliStreamHeader expected;
};

TEST(BrotliStreamHeader, FieldsAreReadFromTheStoredBits) {
  // Fields in stored order: the window (a lone 0 for 16; 1 then three bits n for 17+n; 1, then
  // 000, then three bits m for 8+m), the last flag, the empty flag after a last one only, two bits
  // for the length's nibble count (3 means metadata), then the length minus one. E.g. {5,3} gives
  // window 22 and {371,16} gives 372.
  const HeaderCase cases[] = {
      {"window 16, empty last block", pack({{0, 1}, {1, 1}, {1, 1}}), {16, true, true, false, false, 0}},
      {"window 22, last compressed block of 372 bytes", pack({{1, 1}, {5, 3}, {1, 1}, {0, 1}, {0, 2}, {371, 16}}),
       {22, true, false, false, false, 372}},
      {"window 17, stored block of 100000 bytes", pack({{1, 1}, {0, 3}, {0, 3}, {0, 1}, {1, 2}, {99999, 20}, {1, 1}}),
       {17, false, false, false, true, 100000}},
      {"window 10, metadata block", pack({{1, 1}, {0, 3}, {2, 3}, {0, 1}, {3, 2}, {0, 1}}),
       {10, false, false, true, false, 0}},
      {"window 24, compressed block of 16 MiB", pack({{1, 1}, {7, 3}, {0, 1}, {2, 2}, {0xFFFFFF, 24}, {0, 1}}),
       {24, false, false, false, false, 1u << 24}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto header = read_stream_header(c.stream);
    ASSERT_TRUE(header.has_value()) << header.error();
    EXPECT_EQ(header->window_bits, c.expected.window_bits);
    EXPECT_EQ(header->last, c.expected.last);
    EXPECT_EQ(header->empty, c.expected.empty);
    EXPECT_EQ(header->metadata, c.expected.metadata);
    EXPECT_EQ(header->uncompressed, c.expected.uncompressed);
    EXPECT_EQ(header->length, c.expected.length);
  }
}

TEST(BrotliStreamHeader, ShortAndLargeWindowStreamsAreRefused) {
  // The second stream stops after the nibble count, before its length. The third stores window
  // code 1 after 000, the large-window form, which is refused.
  const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
      {{}, "stream ends inside its header"},
      {pack({{1, 1}, {5, 3}, {1, 1}, {0, 1}, {0, 2}}), "stream ends inside its header"},
      {pack({{1, 1}, {0, 3}, {1, 3}, {1, 1}, {1, 1}}), "large-window stream"},
  };
  for (const auto& [stream, message] : cases) {
    const auto header = read_stream_header(stream);
    ASSERT_FALSE(header.has_value());
    EXPECT_EQ(header.error(), message);
  }
}

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(CompressAsset, TextBecomesOneLastCompressedBlockWithWindow22) {
  const auto page = bytes_of("<!doctype html>\n<html>\n  <body>\n    <p>Hello, hello, hello.</p>\n  </body>\n</html>\n");
  const auto stream = compress_asset(page);
  ASSERT_TRUE(stream.has_value()) << stream.error();
  const auto header = read_stream_header(*stream);
  ASSERT_TRUE(header.has_value());
  // Window 22 and a length equal to the page's size show the whole page went into the one last
  // block.
  EXPECT_EQ(header->window_bits, 22u);
  EXPECT_TRUE(header->last);
  EXPECT_FALSE(header->empty || header->metadata || header->uncompressed);
  EXPECT_EQ(header->length, page.size());
  EXPECT_EQ(assets::brotli_decode(*stream), page);
}

TEST(CompressAsset, AnEmptyFileIsTheEmptyStream) {
  // An empty input must give a header marked both last and empty, which decodes to no bytes.
  const auto stream = compress_asset({});
  ASSERT_TRUE(stream.has_value()) << stream.error();
  const auto header = read_stream_header(*stream);
  ASSERT_TRUE(header.has_value());
  EXPECT_TRUE(header->last && header->empty);
  EXPECT_EQ(assets::brotli_decode(*stream), std::vector<std::uint8_t>{});
}

TEST(CompressAsset, BytesThatDoNotCompressAreRefused) {
  // A fixed seed makes the noise the same each run; for it the encoder's output is not the single
  // block compress_asset requires, so it refuses.
  std::mt19937 random{7};
  std::vector<std::uint8_t> noise(4096);
  for (auto& b : noise) {
    b = static_cast<std::uint8_t>(random());
  }
  const auto stream = compress_asset(noise);
  ASSERT_FALSE(stream.has_value());
  EXPECT_EQ(stream.error(), "the encoder did not produce one last compressed meta-block holding the whole input");
}

}  // namespace
}  // namespace orvelle::tools
