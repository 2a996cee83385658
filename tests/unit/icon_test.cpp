/*
 * Checks the application icon files against the PNG, ICO and ICNS layouts and against the pixels
 * compiled in for the window icon. png_header reads the IHDR fields from fixed offsets after the
 * eight-byte signature. The ICO directory is walked through ico_images, while the ICNS entries are
 * walked by hand.
 */
#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "binary_files.hpp"
#include "context/window_icon_pixels.hpp"

namespace {

using orvelle::testing::Bytes;
using orvelle::testing::ico_images;
using orvelle::testing::read_be;
using orvelle::testing::read_file;

const std::filesystem::path kIcons = ORVELLE_ICONS_DIR;

struct PngHeader {
  std::uint32_t width, height;
  int depth, colour_type, interlace;
};

PngHeader png_header(const Bytes& png) {
  const Bytes signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(signature.begin(), signature.end(), png.begin()));
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  // Width and height are big-endian at offsets 16 and 20, bit depth is at 24, colour type at 25
  // and interlace method at 28; bytes 26 and 27 are not checked.
  return {read_be(png, 16), read_be(png, 20), png.at(24), png.at(25), png.at(28)};
}

TEST(Icons, TheIconGroupHoldsSixRgbaPngImagesInItsOrder) {
  const Bytes ico = read_file(kIcons / "icon.ico");
  // ICO header: a reserved word of 0, then type 1 for an icon.
  ASSERT_EQ(orvelle::testing::read_le(ico, 0, 2), 0u);
  ASSERT_EQ(orvelle::testing::read_le(ico, 2, 2), 1u);
  std::vector<unsigned> sides;
  for (const auto& image : ico_images(ico)) {
    sides.push_back(image.width);
    EXPECT_EQ(image.height, image.width);
    EXPECT_EQ(image.planes, 1u);
    EXPECT_EQ(image.bit_count, 32u);
    const PngHeader header = png_header(image.data);
    EXPECT_EQ(header.width, image.width);
    EXPECT_EQ(header.height, image.width);
    EXPECT_EQ(header.depth, 8);
    // Colour type 6 at depth 8 is 8-bit RGBA, and interlace 0 means none.
    EXPECT_EQ(header.colour_type, 6);
    EXPECT_EQ(header.interlace, 0);
  }
  // This order is the directory's own, with the 32-pixel image first; the window icon test decodes
  // that first image.
  EXPECT_EQ(sides, (std::vector<unsigned>{32, 16, 24, 48, 64, 256}));
}

TEST(Icons, TheWindowIconIsTheFirstImageOfTheGroupDecoded) {
  const auto images = ico_images(read_file(kIcons / "icon.ico"));
  ASSERT_FALSE(images.empty());
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, images[0].data.data(), images[0].data.size()));
  ASSERT_EQ(image.width, 32u);
  ASSERT_EQ(image.height, 32u);
  image.format = PNG_FORMAT_RGBA;
  // Decoded as RGBA, 32 × 32 pixels × 4 bytes gives 4096.
  Bytes decoded(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, decoded.data(), 0, nullptr));
  ASSERT_EQ(decoded.size(), 4096u);

  const auto pixels = orvelle::context::window_icon_pixels();
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), decoded.begin(), decoded.end()));
  // Every fourth byte from index 3 is alpha, so each pixel must be fully opaque.
  for (std::size_t i = 3; i < pixels.size(); i += 4) {
    ASSERT_EQ(pixels[i], 255) << "pixel " << i / 4;
  }
}

TEST(Icons, TheBundleImagesAreTheSameArtworkAtTheirSizes) {
  const auto images = ico_images(read_file(kIcons / "icon.ico"));
  ASSERT_FALSE(images.empty());
  EXPECT_EQ(read_file(kIcons / "32x32.png"), images[0].data);
  // The 128x128@2x file is 256 pixels square, double its named size.
  const std::pair<const char*, std::uint32_t> files[] = {{"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
  for (const auto& [name, side] : files) {
    const PngHeader header = png_header(read_file(kIcons / name));
    EXPECT_EQ(header.width, side) << name;
    EXPECT_EQ(header.height, side) << name;
  }
}

TEST(Icons, TheIconSetHoldsPngEntriesOfTheirTypesSizes) {
  const Bytes icns = read_file(kIcons / "icon.icns");
  ASSERT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
  ASSERT_EQ(read_be(icns, 4), icns.size());
  const std::map<std::string, std::uint32_t> sides{{"icp4", 16}, {"icp5", 32},  {"icp6", 64},  {"ic07", 128},
                                                   {"ic08", 256}, {"ic09", 512}, {"ic11", 32},  {"ic12", 64},
                                                   {"ic13", 256}, {"ic14", 512}};
  std::map<std::string, std::uint32_t> found;
  // Entries start after the 8-byte file header. Each has a 4-byte type, then a big-endian length
  // that counts its own 8-byte header, then a PNG. A length under 8 would leave at stuck or
  // underflow the slice, so it stops the test.
  for (std::size_t at = 8; at < icns.size();) {
    const std::string type(icns.begin() + static_cast<std::ptrdiff_t>(at),
                           icns.begin() + static_cast<std::ptrdiff_t>(at + 4));
    const std::uint32_t length = read_be(icns, at + 4);
    ASSERT_GE(length, 8u);
    const auto begin = icns.begin() + static_cast<std::ptrdiff_t>(at + 8);
    found[type] = png_header(Bytes(begin, begin + length - 8)).width;
    at += length;
  }
  // Map equality demands exactly these ten types, each at its listed side.
  EXPECT_EQ(found, sides);
}

}  // namespace
