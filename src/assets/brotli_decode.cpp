/*
 * Decodes one complete Brotli stream with the library's streaming decoder, draining its output
 * chunk by chunk into one buffer. A stream that fails to decode, ends before its last block, or is
 * followed by extra bytes yields nothing.
 */
#include "assets/brotli_decode.hpp"

#include <brotli/decode.h>

#include <memory>

namespace orvelle::assets {

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state{
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance};
  // Failing to create the decoder state also yields nothing, the same as a bad stream.
  if (!state) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> out;
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  for (;;) {
    // The decoder keeps the output in its own window; taking it chunk by chunk needs no size guess.
    std::size_t available_out = 0;
    // With zero output space and a null output pointer, the decoder keeps what it produces in its
    // own window; BrotliDecoderTakeOutput then drains it, so each turn appends whatever this step
    // made.
    const auto result =
        BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, nullptr, nullptr);
    std::size_t produced = 0;
    const std::uint8_t* chunk = BrotliDecoderTakeOutput(state.get(), &produced);
    out.insert(out.end(), chunk, chunk + produced);
    switch (result) {
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_SUCCESS:
        // The stream ended; input still left over means bytes after its end, so the whole input is
        // refused.
        if (available_in == 0) {
          return out;
        }
        return std::nullopt;
      // Needing more input means the whole span was used up before the stream finished, so the
      // stream is cut short.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
    // A result outside the four handled values also counts as failure.
    return std::nullopt;
  }
}

}  // namespace orvelle::assets
