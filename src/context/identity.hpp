#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/app_settings.hpp"
#include "context/build_settings.hpp"
#include "platform/keyed_hash_map.hpp"
#include "platform/semver.hpp"

namespace orvelle::context {

// Settings of each plugin by the plugin's name.
using PluginSettings = platform::KeyedHashMap<std::string, nlohmann::json>;

// The shell's configuration record.
struct ShellSettings {
  // Where a description of the settings' format may be found; absent, and read by nothing.
  std::optional<std::string> schemaAddress{};
  std::optional<std::string> productName{};
  // A name for the program file other than the product's; absent, and read by nothing.
  std::optional<std::string> programFileName{};
  // The version as written; its parsed form is in ProductInfo.
  std::optional<std::string> version{};
  // Reverse-domain form; the web view's profile folder is named after it.
  std::string identifier{};
  AppSettings app{};
  BuildSettings build{};
  BundleSettings bundle{};
  PluginSettings plugins{};
  friend bool operator==(const ShellSettings&, const ShellSettings&) = default;
};

struct ProductInfo {
  std::string name{};
  platform::Version version{};
  // The texts below refer to read-only data that lives as long as the program.
  std::string_view authors{};
  std::string_view description{};
  std::string_view packageName{};
  friend bool operator==(const ProductInfo&, const ProductInfo&) = default;
};

inline constexpr std::string_view kProductAuthors = "";
inline constexpr std::string_view kProductDescription = "Thin native desktop shell for the Orvelle Retail web dashboard.";
inline constexpr std::string_view kPackageName = "orvelle-desktop";

// Pixel bytes, either owned or borrowed from read-only data that outlives every reader.
class PixelBuffer {
 public:
  explicit PixelBuffer(std::span<const std::uint8_t> borrowed) noexcept : storage_(borrowed) {}
  explicit PixelBuffer(std::vector<std::uint8_t> owned) noexcept : storage_(std::move(owned)) {}

  std::span<const std::uint8_t> bytes() const noexcept {
    if (const auto* owned = std::get_if<std::vector<std::uint8_t>>(&storage_)) return *owned;
    return std::get<std::span<const std::uint8_t>>(storage_);
  }
  bool owned() const noexcept { return std::holds_alternative<std::vector<std::uint8_t>>(storage_); }

  friend bool operator==(const PixelBuffer& a, const PixelBuffer& b) noexcept {
    return std::ranges::equal(a.bytes(), b.bytes());
  }

 private:
  std::variant<std::span<const std::uint8_t>, std::vector<std::uint8_t>> storage_;
};

// Rows from the top down, four bytes per pixel: red, green, blue, alpha.
struct WindowIcon {
  PixelBuffer pixels;
  std::uint32_t width{};
  std::uint32_t height{};
  friend bool operator==(const WindowIcon&, const WindowIcon&) = default;
};

// The product information; `version_text` must parse (a fatal failure of context creation otherwise).
ProductInfo build_product_info(std::string_view product_name, const std::string& version_text);

// The default window icon over the program's read-only pixels.
WindowIcon default_window_icon() noexcept;

}  // namespace orvelle::context
