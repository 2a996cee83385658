/*
 * Assembles the product's identity record from fixed texts and a parsed version, and the default
 * window icon over the compiled-in pixels.
 */
#include "context/identity.hpp"

#include "context/parse_check.hpp"
#include "context/window_icon_pixels.hpp"

namespace orvelle::context {

ProductInfo build_product_info(std::string_view product_name, const std::string& version_text) {
  std::string name{product_name};
  // Parsed before the record is built, so a bad text fails before any field is filled.
  platform::Version version = parse_checked(platform::Version::parse(version_text));
  return ProductInfo{
      .name = std::move(name),
      .version = std::move(version),
      .authors = kProductAuthors,
      .description = kProductDescription,
      .packageName = kPackageName,
  };
}

WindowIcon default_window_icon() noexcept {
  // Borrows the 4096 bytes without copying them: 32 by 32 pixels at 4 bytes each.
  return WindowIcon{.pixels = PixelBuffer{window_icon_pixels()}, .width = 32, .height = 32};
}

}  // namespace orvelle::context
