// Writes the window icon's pixels as a C++ source: the first image of an icon group file, decoded to
// 32 by 32 opaque RGBA, rows top down. Any other first image fails the build.
//
//   orvelle-window-icon-gen --icon icon.ico --output FILE.cpp --namespace NS --function NAME --header H

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "tool_support.hpp"

namespace tools = orvelle::tools;

namespace {

constexpr std::uint32_t kSide = 32;
constexpr std::size_t kPixelBytes = kSide * kSide * 4;
constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

using Bytes = std::vector<std::uint8_t>;

// Assembles size bytes from at, least significant first; for example, 0x20 0x00 gives 32. Callers
// check the length before reading.
std::uint32_t little_endian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    value |= std::uint32_t{bytes[at + i]} << (8 * i);
  }
  return value;
}

// The bytes of the first image of an icon group file.
std::expected<Bytes, std::string> first_image(const Bytes& ico) {
  // The directory holds reserved 0, type 1 and a non-zero image count; the first 16-byte entry
  // follows at byte 6, with the image size at 14 and its offset at 18, so 22 bytes are needed.
  constexpr std::size_t kDirectory = 6, kEntry = 16;
  if (ico.size() < kDirectory + kEntry || little_endian(ico, 0, 2) != 0 || little_endian(ico, 2, 2) != 1 ||
      little_endian(ico, 4, 2) == 0) {
    return std::unexpected("not an icon group file");
  }
  const std::size_t size = little_endian(ico, kDirectory + 8, 4);
  const std::size_t offset = little_endian(ico, kDirectory + 12, 4);
  // Comparing size against the room left after offset avoids offset plus size wrapping around.
  if (offset > ico.size() || size > ico.size() - offset) {
    return std::unexpected("the first image lies outside the file");
  }
  return Bytes(ico.begin() + static_cast<std::ptrdiff_t>(offset),
               ico.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

std::expected<Bytes, std::string> decode_opaque_32(const Bytes& png) {
  // IHDR is the first chunk: width and height, then bit depth, colour type, compression, filter, interlace.
  constexpr std::size_t kIhdr = 16;
  // IHDR data starts at 16, after the 8-byte signature and the chunk's length and type. Bit depth
  // is at 24, colour type at 25 and interlace at 28, so 29 bytes are needed.
  if (png.size() < kIhdr + 13 || !std::equal(kPngSignature.begin(), kPngSignature.end(), png.begin())) {
    return std::unexpected("the first image is not a PNG image");
  }
  if (png[kIhdr + 8] != 8 || png[kIhdr + 9] != 6 || png[kIhdr + 12] != 0) {
    return std::unexpected("the first image is not an 8-bit RGBA PNG image without interlacing");
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    return std::unexpected(std::string{"cannot read the first image: "} + image.message);
  }
  if (image.width != kSide || image.height != kSide) {
    png_image_free(&image);
    return std::unexpected("the first image is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                           ", not 32x32");
  }
  // The format is set between begin and finish so that libpng converts to 8-bit RGBA. A row stride
  // of 0 means packed top-down rows of 32 times 4 bytes, so the 4096-byte buffer fits exactly.
  image.format = PNG_FORMAT_RGBA;
  Bytes pixels(kPixelBytes);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    return std::unexpected(std::string{"cannot decode the first image: "} + image.message);
  }
  // Alpha is every fourth byte from index 3; for example, i = 131 reports pixel 32, the first
  // pixel of the second row.
  for (std::size_t i = 3; i < pixels.size(); i += 4) {
    if (pixels[i] != 255) {
      return std::unexpected("the first image is not opaque at pixel " + std::to_string(i / 4));
    }
  }
  return pixels;
}

std::expected<void, std::string> write_source(std::ostream& out, const tools::CommandLine& line, const Bytes& pixels) {
  const auto& options = line.options;
  // The fixed extent, 4096, lets callers rely on the size at compile time.
  const std::string span_type = "std::span<const std::uint8_t, " + std::to_string(pixels.size()) + ">";
  out << "// Generated when the program is built; changes here are overwritten.\n"
      << "#include \"" << options.at("header") << "\"\n\n"
      << "#include <cstdint>\n#include <span>\n\n"
      << "namespace {\n\nconstexpr std::uint8_t kPixels[" << pixels.size() << "] = {";
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // "0x%02x," is five characters plus the terminator. Sixteen bytes go on each indented line.
    char byte[6];
    std::snprintf(byte, sizeof byte, "0x%02x,", pixels[i]);
    out << (i % 16 == 0 ? "\n    " : " ") << byte;
  }
  out << "\n};\n\n}  // namespace\n\n"
      << "namespace " << options.at("namespace") << " {\n\n"
      << span_type << " " << options.at("function") << "() noexcept { return " << span_type << "{kPixels}; }\n\n"
      << "}  // namespace " << options.at("namespace") << "\n";
  return {};
}

std::expected<void, std::string> run(const tools::CommandLine& line) {
  const auto ico = tools::read_file(line.options.at("icon"));
  // Each stage runs only if the one before succeeded, so the first error carries through and is
  // prefixed with the icon path.
  const auto image = ico ? first_image(*ico) : std::unexpected(ico.error());
  const auto pixels = image ? decode_opaque_32(*image) : std::unexpected(image.error());
  if (!pixels) {
    return std::unexpected(line.options.at("icon") + ": " + pixels.error());
  }
  // The lambda borrows pixels by reference; write_file calls it before returning.
  return tools::write_file(line.options.at("output"),
                           [&](std::ostream& out) { return write_source(out, line, *pixels); });
}

}  // namespace

int main(int argc, char** argv) {
  const auto line = tools::parse_command_line(argc, argv, {"icon", "output", "namespace", "function", "header"});
  // A parse failure skips run and goes straight to report, which prints it and returns exit status
  // 1.
  return tools::report(line ? run(*line) : std::unexpected(line.error()), "orvelle-window-icon-gen");
}
