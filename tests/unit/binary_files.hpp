#pragma once

// Reading the binary files that the tests check: whole files, little- and big-endian fields, and the
// images of an icon group file.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace orvelle::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in{path, std::ios::binary};
  return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

inline std::uint32_t read_le(const Bytes& b, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) {
    v = v << 8 | b.at(at + static_cast<std::size_t>(i));
  }
  return v;
}

inline std::uint32_t read_be(const Bytes& b, std::size_t at) {
  return std::uint32_t{b.at(at)} << 24 | std::uint32_t{b.at(at + 1)} << 16 | std::uint32_t{b.at(at + 2)} << 8 |
         b.at(at + 3);
}

// One directory entry of an icon group file and its image's bytes.
struct IcoImage {
  unsigned width;  // 0 in the file stands for 256
  unsigned height;
  unsigned planes;
  unsigned bit_count;
  Bytes data;
};

inline std::vector<IcoImage> ico_images(const Bytes& ico) {
  std::vector<IcoImage> images;
  for (std::size_t i = 0, n = read_le(ico, 4, 2); i < n; ++i) {
    const std::size_t entry = 6 + 16 * i;
    const auto side = [&](std::size_t at) { return ico.at(at) == 0 ? 256u : ico.at(at); };
    const std::size_t size = read_le(ico, entry + 8, 4), offset = read_le(ico, entry + 12, 4);
    const auto begin = ico.begin() + static_cast<std::ptrdiff_t>(offset);
    images.push_back({side(entry), side(entry + 1), read_le(ico, entry + 4, 2), read_le(ico, entry + 6, 2),
                      Bytes(begin, begin + static_cast<std::ptrdiff_t>(size))});
  }
  return images;
}

}  // namespace orvelle::testing
