/*
 * Writes the generated C++ source for an asset table. write_table_source lays out the asset keys
 * with layout_perfect_hash and emits each asset's Brotli stream as a byte array named after its
 * input index. It then writes the displacement pairs and the entries in perfect-hash order, each
 * entry naming its key as a string literal and its stream array. Last comes the function that
 * returns the table.
 */
#include "table_source.hpp"

#include <cstdio>
#include <string>
#include <string_view>

#include "perfect_hash_layout.hpp"

namespace orvelle::tools {
namespace {

// Every byte that is not a plain printable character becomes a three-digit octal escape, which no
// following character can extend.
std::string cxx_string_literal(std::string_view text) {
  std::string literal = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Question marks are escaped as well, so no two of them can form a trigraph; quotes and
    // backslashes would end or alter the literal.
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '?') {
      literal += c;
    } else {
      char escape[5];
      // The escape is always three octal digits, so a following digit cannot join it: a newline
      // becomes \012, which with the backslash and the NUL fills the five-byte buffer.
      std::snprintf(escape, sizeof escape, "\\%03o", byte);
      literal += escape;
    }
  }
  return literal + "\"";
}

std::string hex_byte(std::uint8_t byte) {
  char text[5];
  // Four characters and the NUL fit the five-byte buffer; for example, 10 becomes 0x0a.
  std::snprintf(text, sizeof text, "0x%02x", byte);
  return text;
}

void write_bytes(std::ostream& out, std::string_view name, const std::vector<std::uint8_t>& bytes) {
  out << "constexpr std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Sixteen bytes per line, each followed by a comma, the last one included.
    out << (i % 16 == 0 ? "\n    " : " ") << hex_byte(bytes[i]) << ',';
  }
  out << "\n};\n";
}

}  // namespace

std::expected<void, std::string> write_table_source(std::ostream& out, const TableFunction& function,
                                                    const std::vector<StoredAsset>& assets) {
  std::vector<std::string_view> keys;
  for (const auto& asset : assets) {
    keys.push_back(asset.key);
  }
  const auto layout = layout_perfect_hash(keys);
  if (!layout) {
    return std::unexpected(layout.error());
  }
  char hash_key_text[24];
  // Sixteen uppercase hex digits with a ULL suffix, 21 characters in all, so the same hash key
  // always prints as the same text.
  std::snprintf(hash_key_text, sizeof hash_key_text, "0x%016llXULL", static_cast<unsigned long long>(layout->hash_key));
  const std::string hash_key = hash_key_text;

  out << "// Generated when the program is built; changes here are overwritten.\n"
      << "#include " << cxx_string_literal(function.declaring_header) << "\n\n"
      << "#include <array>\n#include <cstdint>\n#include <string_view>\n\n"
      << "namespace {\n\n"
      << "using orvelle::assets::AssetBytes;\nusing orvelle::assets::AssetEntry;\n"
      << "using namespace std::string_view_literals;\n\n";
  // Stream arrays keep the input order, so kStream<i> belongs to assets[i] whatever entry position
  // that asset gets.
  for (std::size_t i = 0; i < assets.size(); ++i) {
    write_bytes(out, "kStream" + std::to_string(i), assets[i].stream);
  }
  std::string asset_map = hash_key + ", {}, {}";
  // With no assets, no arrays are written, since C++ has no zero-length arrays; the map then gets
  // empty displacements and entries.
  if (!assets.empty()) {
    out << "\nconstexpr std::array<std::uint32_t, 2> kDisplacements[] = {\n";
    for (const auto& [d1, d2] : layout->displacements) {
      out << "    {" << d1 << "u, " << d2 << "u},\n";
    }
    out << "};\n\nconstexpr AssetEntry kEntries[] = {\n";
    // Entries follow entry positions; k is the index of the asset placed there and names both its
    // key and its stream array.
    for (const std::size_t k : layout->key_at) {
      out << "    {" << cxx_string_literal(assets[k].key) << "sv, AssetBytes{kStream" << k << "}},\n";
    }
    out << "};\n";
    asset_map = hash_key + ", kDisplacements, kEntries";
  }
  out << "\n}  // namespace\n\n"
      << "namespace " << function.name_space << " {\n\n"
      << "orvelle::assets::AssetTable " << function.name << "() noexcept {\n"
      << "  return {{" << asset_map << "}, {}, {" << hash_key << ", {}, {}}};\n"
      << "}\n\n"
      << "}  // namespace " << function.name_space << "\n";
  return {};
}

}  // namespace orvelle::tools
