// Reads the compiled Windows resources back: the icon group, the version record and the manifest.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "binary_files.hpp"

namespace {

using orvelle::testing::Bytes;
using orvelle::testing::read_file;
using orvelle::testing::read_le;

// Numeric resource types as the .res headers store them after a 0xFFFF marker; each map key pairs
// one of these with a numeric id.
constexpr std::uint16_t kIcon = 3, kGroupIcon = 14, kVersion = 16, kManifest = 24;

// Rounds up to a multiple of four: 13 gives 16, and 16 stays 16.
std::size_t align4(std::size_t at) { return (at + 3) & ~std::size_t{3}; }

// A UTF-16 text of ASCII characters ending at a NUL; `at` moves past the NUL.
std::string utf16(const Bytes& b, std::size_t& at) {
  std::string text;
  // Each UTF-16 unit is read as a little-endian 16-bit value and only its low byte is kept, which
  // leaves ASCII intact; the loop stops on the zero unit without moving past it.
  for (std::uint32_t c; (c = read_le(b, at, 2)) != 0; at += 2) {
    text += static_cast<char>(c);
  }
  // Steps over the terminating zero unit so `at` lands on whatever follows the text.
  at += 2;
  return text;
}

struct Resource {
  std::uint16_t type;
  std::uint16_t id;
  Bytes data;
};

// The resources of a .res file by type and numeric id, each resource being its header (sizes, type, name,
// fixed fields) and its data, both aligned to four bytes.
std::map<std::pair<std::uint16_t, std::uint16_t>, Bytes> resources(const Bytes& res) {
  std::map<std::pair<std::uint16_t, std::uint16_t>, Bytes> found;
  // Each record starts with its data size and header size, so at least eight bytes must remain to
  // read them; the loop ends when fewer do.
  for (std::size_t at = 0; at + 8 <= res.size();) {
    const std::size_t data_size = read_le(res, at, 4), header_size = read_le(res, at + 4, 4);
    // The type and the name are each taken as a 0xFFFF marker followed by a 16-bit number, so
    // these checks and the reads at offsets 10 and 14 assume no text names.
    EXPECT_EQ(read_le(res, at + 8, 2), 0xFFFFu) << "a type given by name";
    EXPECT_EQ(read_le(res, at + 12, 2), 0xFFFFu) << "a resource given by name";
    const auto type = static_cast<std::uint16_t>(read_le(res, at + 10, 2));
    const auto id = static_cast<std::uint16_t>(read_le(res, at + 14, 2));
    // The data follows the header directly, header_size bytes from the record's start.
    const auto data = res.begin() + static_cast<std::ptrdiff_t>(at + header_size);
    // A record with no data is not stored, so it neither adds a key nor replaces an earlier one; a
    // later record with the same type and id does replace it.
    if (data_size > 0) {
      found[{type, id}] = Bytes(data, data + static_cast<std::ptrdiff_t>(data_size));
    }
    // The next record begins at the next four-byte boundary after this record's data: a record at
    // 0 with a 32-byte header and 6 bytes of data puts the next one at 40.
    at = align4(at + header_size + data_size);
  }
  return found;
}

class WindowsResources : public ::testing::Test {
 protected:
  // Google Test builds a fresh fixture for every test, so the .res file is read and parsed once
  // per test.
  std::map<std::pair<std::uint16_t, std::uint16_t>, Bytes> res = resources(read_file(ORVELLE_WINDOWS_RES));
};

TEST_F(WindowsResources, TheIconGroupListsTheSixImagesOfTheIconFile) {
  ASSERT_TRUE(res.contains({kGroupIcon, 32512}));
  const Bytes& group = res[{kGroupIcon, 32512}];
  // The group starts with a reserved zero, then the type 1 for icons, then the image count.
  ASSERT_EQ(read_le(group, 0, 2), 0u);
  ASSERT_EQ(read_le(group, 2, 2), 1u);
  ASSERT_EQ(read_le(group, 4, 2), 6u);
  const auto images = orvelle::testing::ico_images(read_file(ORVELLE_ICON_ICO));
  ASSERT_EQ(images.size(), 6u);
  std::vector<unsigned> sides;
  for (std::size_t i = 0; i < 6; ++i) {
    // The six-byte group header is followed by 14-byte entries: width, height, colour count and a
    // reserved byte, then planes, bit count, image size and the id of the icon resource.
    const std::size_t entry = 6 + 14 * i;
    // A width byte of 0 means 256, so the largest image is recorded as 256.
    sides.push_back(group.at(entry) == 0 ? 256u : group.at(entry));
    EXPECT_EQ(group.at(entry + 1), group.at(entry));
    EXPECT_EQ(read_le(group, entry + 6, 2), 32u);
    const auto id = static_cast<std::uint16_t>(read_le(group, entry + 12, 2));
    const auto icon = res.find({kIcon, id});
    ASSERT_NE(icon, res.end());
    EXPECT_EQ(read_le(group, entry + 8, 4), icon->second.size());
    // Group entries and the images of the .ico file are compared index by index, so the group must
    // keep the file's image order.
    EXPECT_EQ(icon->second, images[i].data) << "image " << i;
  }
  EXPECT_EQ(sides, (std::vector<unsigned>{32, 16, 24, 48, 64, 256}));
}

// Walks a version record node (length, value length, type, key, value, children) and collects the
// texts of the string tables by key.
void collect_strings(const Bytes& b, std::size_t at, std::map<std::string, std::string>& strings) {
  // `end` is the first byte past the node's declared length; children are read only up to it.
  const std::size_t end = at + read_le(b, at, 2);
  const std::size_t value_length = read_le(b, at + 2, 2);
  // Type 1 marks a text value whose length counts UTF-16 units; otherwise the value is binary and
  // its length counts bytes.
  const bool text = read_le(b, at + 4, 2) == 1;
  std::size_t pos = at + 6;
  const std::string key = utf16(b, pos);
  pos = align4(pos);
  // Only text values with a nonzero length are recorded, keyed by the node's own key; a copy of
  // the position is used so `pos` stays at the value's start.
  if (text && value_length > 0) {
    std::size_t value_at = pos;
    strings[key] = utf16(b, value_at);
  }
  // Skips the value: a text value of 5 units takes 10 bytes, and the result is then aligned to
  // four.
  pos = align4(pos + (text ? 2 * value_length : value_length));
  while (pos < end) {
    collect_strings(b, pos, strings);
    // Each child is stepped over by its own aligned length, so the recursive call walks nested
    // nodes at any depth and this loop only skips them.
    pos = align4(pos + read_le(b, pos, 2));
  }
}

TEST_F(WindowsResources, TheVersionRecordNamesTheProductAndVersion) {
  ASSERT_TRUE(res.contains({kVersion, 1}));
  const Bytes& version = res[{kVersion, 1}];
  // The key of the root node starts after its three 16-bit fields.
  std::size_t key_at = 6;
  EXPECT_EQ(utf16(version, key_at), "VS_VERSION_INFO");
  const std::size_t fixed = align4(key_at);
  EXPECT_EQ(read_le(version, fixed, 4), 0xFEEF04BDu);
  // Each version is stored as two 32-bit values with one number in each 16-bit half, high half
  // first: 0x00000001 is 0 in the high half and 1 in the low half, so 0.1.
  EXPECT_EQ(read_le(version, fixed + 8, 4), 0x00000001u) << "file version 0.1";
  EXPECT_EQ(read_le(version, fixed + 12, 4), 0u) << "file version .0.0";
  EXPECT_EQ(read_le(version, fixed + 16, 4), 0x00000001u) << "product version 0.1";
  EXPECT_EQ(read_le(version, fixed + 20, 4), 0u) << "product version .0.0";

  std::map<std::string, std::string> strings;
  // Starting at the root walks every node, so keys from all string tables end up in one map; a key
  // present in several tables keeps the last text seen.
  collect_strings(version, 0, strings);
  EXPECT_EQ(strings["ProductName"], "Orvelle Retail");
  EXPECT_EQ(strings["FileDescription"], "Orvelle Retail");
  EXPECT_EQ(strings["FileVersion"], "0.1.0");
  EXPECT_EQ(strings["ProductVersion"], "0.1.0");
  EXPECT_EQ(strings["CompanyName"], "Orvelle Retail");
}

TEST_F(WindowsResources, TheManifestDependsOnCommonControlsSix) {
  ASSERT_TRUE(res.contains({kManifest, 1}));
  // The manifest bytes are searched as text, so only the presence of each fragment is checked, not
  // the XML structure.
  const std::string manifest(res[{kManifest, 1}].begin(), res[{kManifest, 1}].end());
  EXPECT_NE(manifest.find("<dependentAssembly>"), std::string::npos);
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\""), std::string::npos);
  EXPECT_NE(manifest.find("version=\"6.0.0.0\""), std::string::npos);
}

}  // namespace
