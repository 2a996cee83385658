/*
 * Checks the embedded asset store against three kinds of table: the production table, which holds
 * one Brotli-compressed page under a perfect-hash map; a table generated from a test directory;
 * and small tables built here by hand. EmbeddedAssets wraps an AssetTable of three parts: the
 * asset map, the common policy hashes and a per-page policy-hash map. lookup compares the whole
 * stored key and decodes the stored stream. all_entries hands back the stored compressed bytes,
 * and policy_hashes joins the common hashes with the page's own. The hand-built tables keep their
 * bytes in the test's own objects, and the entries view those bytes.
 */
#include "assets/embedded_assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/brotli_decode.hpp"
#include "assets/production_assets.hpp"
#include "brotli_stream.hpp"
#include "perfect_hash_layout.hpp"
#include "test_site.hpp"

namespace orvelle::assets {
namespace {

// Must equal the dist index file byte for byte, including every newline and the final one, because
// the decoded page and the stored stream's length are both compared against it.
constexpr std::string_view kPage =
    "<!doctype html>\n"
    "<html>\n"
    "  <head>\n"
    "    <meta charset=\"utf-8\" />\n"
    "    <title>Orvelle Retail</title>\n"
    "  </head>\n"
    "  <body>\n"
    "    <!--\n"
    "      Unused at runtime: the window loads app.windows[0].url directly (the\n"
    "      live Orvelle Retail dashboard) instead of this file. Trevane's build\n"
    "      still requires build.frontendSource to point at something on disk.\n"
    "    -->\n"
    "  </body>\n"
    "</html>\n";

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Opens in binary mode, so the bytes compared with decoded assets are the file's exact bytes with
// no newline translation.
Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in{path, std::ios::binary};
  return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

// The production map has one slot with displacement pair (0, 0), so every key lands on the single
// entry and only the key comparison decides a hit. The page policy map reuses the asset map's hash
// key but has no slots.
TEST(ProductionAssets, TheTableHoldsTheOnePageAndNoPolicyHashes) {
  const AssetTable table = production_asset_table();
  EXPECT_EQ(table.asset_map.hashKey, 0xE207DE9EB6020399ULL);
  ASSERT_EQ(table.asset_map.displacements.size(), 1u);
  EXPECT_EQ(table.asset_map.displacements[0], (std::array<std::uint32_t, 2>{0, 0}));
  ASSERT_EQ(table.asset_map.entries.size(), 1u);
  EXPECT_EQ(table.asset_map.entries[0].key, "/index.html");
  EXPECT_TRUE(table.common_policy_hashes.empty());
  EXPECT_EQ(table.page_policy_hashes.hashKey, table.asset_map.hashKey);
  EXPECT_TRUE(table.page_policy_hashes.displacements.empty());
  EXPECT_TRUE(table.page_policy_hashes.entries.empty());
}

TEST(ProductionAssets, ThePageIsTheFourteenLinePlaceholderOfDist) {
  const EmbeddedAssets assets{production_asset_table()};
  const auto page = assets.lookup("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(std::string(page->begin(), page->end()), kPage);
  // ORVELLE_DIST_INDEX is a path supplied by the build, so matching it ties the embedded page to
  // the file on disk.
  EXPECT_EQ(*page, read_file(ORVELLE_DIST_INDEX));
}

TEST(ProductionAssets, TheStoredStreamIsOneLastCompressedBlockOfThePageWithWindow22) {
  const AssetBytes stored = production_asset_table().asset_map.entries[0].value;
  // The header fields are the Brotli stream's window size and first meta-block flags. length is
  // that block's uncompressed size, so a single last block of kPage.size() bytes covers the whole
  // page.
  const auto header = tools::read_stream_header(stored);
  ASSERT_TRUE(header.has_value()) << header.error();
  EXPECT_EQ(header->window_bits, 22u);
  EXPECT_TRUE(header->last);
  EXPECT_FALSE(header->empty);
  EXPECT_FALSE(header->metadata);
  EXPECT_FALSE(header->uncompressed);
  EXPECT_EQ(header->length, kPage.size());
  // The stream ends at its last byte: without it the stream is cut short.
  EXPECT_FALSE(brotli_decode(stored.first(stored.size() - 1)).has_value());
}

TEST(ProductionAssets, LookupComparesWholeKeysByteForByte) {
  const EmbeddedAssets assets{production_asset_table()};
  // Keys are compared whole and case-sensitively. A missing leading slash, changed case, one
  // character more or less, the root and the empty key all miss, even though every key probes the
  // one slot.
  const std::pair<std::string_view, bool> cases[] = {
      {"/index.html", true}, {"index.html", false}, {"/INDEX.HTML", false}, {"/index.html/", false},
      {"/index.htm", false}, {"/", false},          {"", false},
  };
  for (const auto& [key, found] : cases) {
    EXPECT_EQ(assets.lookup(key).has_value(), found) << key;
  }
}

TEST(ProductionAssets, AllEntriesGiveTheStoredCompressedBytes) {
  const EmbeddedAssets assets{production_asset_table()};
  const auto entries = assets.all_entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].key, "/index.html");
  // Equal data pointers show that all_entries views the table's own compressed bytes rather than a
  // decoded copy. The size check shows those bytes really are smaller than the page.
  EXPECT_EQ(entries[0].value.data(), production_asset_table().asset_map.entries[0].value.data());
  EXPECT_LT(entries[0].value.size(), kPage.size());
  EXPECT_EQ(brotli_decode(entries[0].value), bytes_of(kPage));
}

TEST(ProductionAssets, NoPageHasPolicyHashes) {
  const EmbeddedAssets assets{production_asset_table()};
  // Keys absent from the table, the empty key included, also give an empty list, because the
  // common list is empty too.
  for (const std::string_view key : {"/index.html", "/other.html", "index.html", ""}) {
    EXPECT_TRUE(assets.policy_hashes(key).empty()) << key;
  }
}

TEST(GeneratedAssets, EveryFileOfTheDirectoryIsStoredUnderSlashAndItsPath) {
  const EmbeddedAssets assets{testing::test_site_asset_table()};
  std::vector<std::string> expected;
  for (const auto& file : std::filesystem::recursive_directory_iterator(ORVELLE_TEST_SITE_DIR)) {
    if (file.is_regular_file()) {
      // A key is the file's path relative to the site directory with forward slashes, prefixed by
      // '/'; for example, a file sub/a.css becomes /sub/a.css.
      expected.push_back("/" + file.path().lexically_relative(ORVELLE_TEST_SITE_DIR).generic_string());
    }
  }
  // Guards against an empty or near-empty directory passing the comparison vacuously.
  ASSERT_GT(expected.size(), 2u);
  std::vector<std::string> stored;
  for (const auto& entry : assets.all_entries()) {
    stored.emplace_back(entry.key);
    const auto content = assets.lookup(entry.key);
    ASSERT_TRUE(content.has_value()) << entry.key;
    // The key already starts with '/', so appending it to the directory string gives the file's
    // path.
    EXPECT_EQ(*content, read_file(std::string{ORVELLE_TEST_SITE_DIR} + std::string{entry.key})) << entry.key;
  }
  // Sorting both lists makes the comparison independent of the order in which entries and
  // directory items come out.
  std::ranges::sort(expected);
  std::ranges::sort(stored);
  EXPECT_EQ(stored, expected);
}

// A one-entry table over the given stored bytes: with the pair (0, 0) every key probes that entry.
struct OneEntryTable {
  Bytes stored;
  std::array<std::array<std::uint32_t, 2>, 1> pairs{};
  std::array<AssetEntry, 1> entries;

  // stored is declared before entries, so it is initialised first and the entry's AssetBytes can
  // view it.
  explicit OneEntryTable(Bytes bytes) : stored(std::move(bytes)), entries{{{"/page.html", AssetBytes{stored}}}} {}
  // Hash key 1 with the single pair (0, 0); the common hashes and the page policy map are left
  // empty.
  AssetTable table() const { return {{1, pairs, entries}, {}, {1, {}, {}}}; }
};

TEST(EmbeddedAssets, AStreamThatDoesNotDecodeGivesNothing) {
  const auto good = tools::compress_asset(bytes_of(kPage));
  ASSERT_TRUE(good.has_value());
  // Four damaged forms of a valid stream are built: one byte short, one zero byte appended after
  // its end, a middle byte flipped with 0x5A, and the page stored raw. Each of these, like the
  // empty case, must make lookup give nothing rather than partial output.
  const Bytes truncated(good->begin(), good->end() - 1);
  Bytes trailing(good->size() + 1);
  std::ranges::copy(*good, trailing.begin());
  Bytes corrupted = *good;
  corrupted[corrupted.size() / 2] ^= 0x5A;
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}}, {"truncated", truncated}, {"trailing byte", trailing},
      {"corrupted", corrupted}, {"not brotli", bytes_of(kPage)},
  };
  for (const auto& [name, stored] : cases) {
    const OneEntryTable one{stored};
    EXPECT_FALSE(EmbeddedAssets{one.table()}.lookup("/page.html").has_value()) << name;
  }
  // The same table over the intact stream decodes to the page, so the failures above come from the
  // bytes alone.
  const OneEntryTable intact{*good};
  EXPECT_EQ(EmbeddedAssets{intact.table()}.lookup("/page.html"), bytes_of(kPage));
}

TEST(EmbeddedAssets, PolicyHashesGiveTheCommonOnesThenThePagesOwn) {
  const PolicyHash common[] = {{PolicyHashKind::Script, "'sha256-common-script'"},
                               {PolicyHashKind::Style, "'sha256-common-style'"}};
  const PolicyHash a_hashes[] = {{PolicyHashKind::Style, "'sha256-a-style'"},
                                 {PolicyHashKind::Script, "'sha256-a-script'"}};
  const PolicyHash b_hashes[] = {{PolicyHashKind::Script, "'sha256-b'"}};
  const std::vector<std::pair<std::string_view, std::span<const PolicyHash>>> pages{{"/a.html", a_hashes},
                                                                                   {"/b.html", b_hashes}};
  std::vector<std::string_view> keys;
  for (const auto& page : pages) {
    keys.push_back(page.first);
  }
  // layout_perfect_hash chooses a hash key and displacements for the keys. key_at lists, slot by
  // slot, the index of the key placed there, so entries are pushed in slot order.
  const auto layout = tools::layout_perfect_hash(keys);
  ASSERT_TRUE(layout.has_value());
  std::vector<PerfectHashMap<std::span<const PolicyHash>>::Entry> entries;
  for (const std::size_t k : layout->key_at) {
    entries.push_back({pages[k].first, pages[k].second});
  }
  // The asset map is empty with hash key 0; only the two policy parts are exercised.
  const EmbeddedAssets assets{{{0, {}, {}}, common, {layout->hash_key, layout->displacements, entries}}};

  const auto texts = [&](std::string_view key) {
    std::vector<std::string_view> hashes;
    for (const auto& hash : assets.policy_hashes(key)) {
      hashes.push_back(hash.hash);
    }
    return hashes;
  };
  using List = std::vector<std::string_view>;
  // Common hashes come first in their given order, then the page's own in theirs. A page absent
  // from the map, like /c.html, gets only the common ones.
  EXPECT_EQ(texts("/a.html"),
            (List{"'sha256-common-script'", "'sha256-common-style'", "'sha256-a-style'", "'sha256-a-script'"}));
  EXPECT_EQ(texts("/b.html"), (List{"'sha256-common-script'", "'sha256-common-style'", "'sha256-b'"}));
  EXPECT_EQ(texts("/c.html"), (List{"'sha256-common-script'", "'sha256-common-style'"}));
  // Index 2 is the first of a_hashes, which shows the kind travels with each hash along with its
  // text.
  EXPECT_EQ(assets.policy_hashes("/a.html")[2].kind, PolicyHashKind::Style);
}

}  // namespace
}  // namespace orvelle::assets
