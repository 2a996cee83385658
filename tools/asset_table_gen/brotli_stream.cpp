/*
 * Produces and checks the Brotli streams stored for assets. compress_asset runs the streaming
 * encoder to completion with fixed quality and window settings, collecting output as the encoder
 * hands it over. It then parses the stream header and the first meta-block header with
 * read_stream_header, which is built on a bit reader that takes the least significant bit first. A
 * stream is rejected if its window code differs or if its first meta-block is not the last one
 * holding the whole input. Otherwise it is decoded with assets::brotli_decode and compared with
 * the input.
 */
#include "brotli_stream.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <memory>

#include "assets/brotli_decode.hpp"

namespace orvelle::tools {
namespace {

constexpr std::uint32_t kQuality = 11;
constexpr unsigned kWindowBits = 22;

// Reads bits least significant first, as Brotli packs them. Reading past the end gives zero bits and
// marks the reader short.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Bit i of the result is the i-th bit read, so a 3-bit read of 1, 0, 1 in stream order gives 5;
  // once a bit is missing, the whole value comes back as 0 and the position stops there.
  std::uint32_t read(unsigned count) {
    std::uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i, ++position_) {
      if (position_ / 8 >= bytes_.size()) {
        short_ = true;
        return 0;
      }
      value |= ((std::uint32_t{bytes_[position_ / 8]} >> (position_ % 8)) & 1u) << i;
    }
    return value;
  }
  bool short_read() const { return short_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool short_ = false;
};

// The window size code; 0 for the large-window form, which is no stream of this format.
unsigned read_window_bits(BitReader& in) {
  // A leading 0 bit alone means code 16.
  if (in.read(1) == 0) {
    return 16;
  }
  // Otherwise three more bits n from 1 to 7 give 17 + n; the code 22 used here is stored as a 1
  // bit, then n = 5.
  if (const std::uint32_t n = in.read(3); n != 0) {
    return 17 + n;
  }
  const std::uint32_t m = in.read(3);
  // With n = 0, three more bits decide: 1 is the large-window marker, returned as 0; 0 gives 17;
  // and 2 to 7 give 10 to 15.
  return m == 1 ? 0 : m == 0 ? 17 : 8 + m;
}

}  // namespace

std::expected<BrotliStreamHeader, std::string> read_stream_header(std::span<const std::uint8_t> stream) {
  BitReader in{stream};
  BrotliStreamHeader header{};
  header.window_bits = read_window_bits(in);
  // Only a last meta-block carries the empty flag, and && keeps that bit from being read
  // otherwise.
  header.last = in.read(1) == 1;
  header.empty = header.last && in.read(1) == 1;
  if (!header.empty && !in.short_read()) {
    // Two bits give the number of length nibbles: 0, 1 and 2 mean 4, 5 and 6 nibbles, and 3 marks
    // a metadata block whose length is not read here.
    const std::uint32_t nibbles = in.read(2);
    header.metadata = nibbles == 3;
    if (!header.metadata) {
      // The stored field is the length minus one, in 16, 20 or 24 bits; for example, 0xFFFF read
      // with four nibbles means 65536 bytes.
      header.length = in.read(4 * (nibbles + 4)) + 1;
      // The uncompressed flag exists only for blocks not marked last, so a last block is never
      // reported as uncompressed.
      header.uncompressed = !header.last && in.read(1) == 1;
    }
  }
  // This is checked after all the reads, since a short read returns 0 and the fields read before
  // it can look valid.
  if (in.short_read()) {
    return std::unexpected("stream ends inside its header");
  }
  if (header.window_bits == 0) {
    return std::unexpected("large-window stream");
  }
  return header;
}

std::expected<std::vector<std::uint8_t>, std::string> compress_asset(std::span<const std::uint8_t> data) {
  // The streaming encoder, unlike the one-call form, keeps the window size code for an empty input too.
  const std::unique_ptr<BrotliEncoderState, decltype(&BrotliEncoderDestroyInstance)> encoder{
      BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), &BrotliEncoderDestroyInstance};
  if (!encoder || !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_QUALITY, kQuality) ||
      !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_LGWIN, kWindowBits) ||
      !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_SIZE_HINT, static_cast<std::uint32_t>(data.size()))) {
    return std::unexpected("the encoder cannot be set up");
  }
  std::vector<std::uint8_t> out;
  std::size_t available_in = data.size();
  const std::uint8_t* next_in = data.data();
  // With FINISH the encoder consumes all input and keeps producing until it is finished; a zero
  // available_out with no output pointer leaves the output in the encoder's own buffer for
  // TakeOutput.
  while (!BrotliEncoderIsFinished(encoder.get())) {
    std::size_t available_out = 0;
    if (!BrotliEncoderCompressStream(encoder.get(), BROTLI_OPERATION_FINISH, &available_in, &next_in, &available_out,
                                     nullptr, nullptr)) {
      return std::unexpected("the encoder failed");
    }
    std::size_t produced = 0;
    const std::uint8_t* chunk = BrotliEncoderTakeOutput(encoder.get(), &produced);
    out.insert(out.end(), chunk, chunk + produced);
  }
  const auto header = read_stream_header(out);
  if (!header) {
    return std::unexpected(header.error());
  }
  // An empty input must come out as the single empty last meta-block; otherwise the first block
  // must be last, compressed and declare exactly data.size() bytes, so no second block can follow.
  const bool whole = data.empty() ? header->last && header->empty
                                  : header->last && !header->empty && !header->metadata && !header->uncompressed &&
                                        header->length == data.size();
  if (header->window_bits != kWindowBits || !whole) {
    return std::unexpected("the encoder did not produce one last compressed meta-block holding the whole input");
  }
  const auto decoded = assets::brotli_decode(out);
  // Decoding back catches a header that looks right over a body that does not reproduce the input.
  if (!decoded || !std::equal(decoded->begin(), decoded->end(), data.begin(), data.end())) {
    return std::unexpected("the compressed stream does not decode back to the input");
  }
  return out;
}

}  // namespace orvelle::tools
