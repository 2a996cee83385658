#include "context/window_icon_pixels.hpp"

#include <array>

namespace orvelle::context {
namespace {

// A stand-in until the product's artwork lands: a white ring on teal, computed at compile time.
constexpr std::array<std::uint8_t, 4096> make_pixels() {
  std::array<std::uint8_t, 4096> pixels{};
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Squared distance from the centre (15.5, 15.5), in half pixels.
      const int dx = 2 * x - 31;
      const int dy = 2 * y - 31;
      const int d2 = dx * dx + dy * dy;
      const bool ring = d2 >= 16 * 16 && d2 <= 24 * 24;
      const auto at = static_cast<std::size_t>((y * 32 + x) * 4);
      pixels[at + 0] = ring ? 0xFF : 0x1F;
      pixels[at + 1] = ring ? 0xFF : 0x6E;
      pixels[at + 2] = ring ? 0xFF : 0x7A;
      pixels[at + 3] = 0xFF;
    }
  }
  return pixels;
}

constexpr std::array<std::uint8_t, 4096> kPixels = make_pixels();

}  // namespace

std::span<const std::uint8_t, 4096> window_icon_pixels() noexcept { return kPixels; }

}  // namespace orvelle::context
