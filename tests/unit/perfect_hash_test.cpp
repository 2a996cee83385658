/*
 * Tests the perfect hash behind asset lookup. layout_perfect_hash chooses a hash key, a list of
 * displacement pairs and the order key_at in which input keys fill the slots, and find probes a
 * PerfectHashMap assembled from those parts plus one entry per slot. BuiltMap keeps the key
 * strings, layout and entries together so each test can rebuild the map view with map(). Each test
 * then checks either that every laid-out key finds its own entry, that outsiders miss, or how
 * layout behaves on edge inputs.
 */
#include "assets/perfect_hash.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "perfect_hash_layout.hpp"

namespace orvelle::assets {
namespace {

using tools::layout_perfect_hash;

// A map over the laid-out keys whose value is the key's index in the input.
struct BuiltMap {
  std::vector<std::string> keys;
  tools::PerfectHashLayout layout;
  std::vector<PerfectHashMap<std::size_t>::Entry> entries;

  PerfectHashMap<std::size_t> map() const { return {layout.hash_key, layout.displacements, entries}; }
};

BuiltMap build(std::vector<std::string> keys) {
  std::vector<std::string_view> views(keys.begin(), keys.end());
  auto layout = layout_perfect_hash(views);
  EXPECT_TRUE(layout.has_value()) << layout.error();
  BuiltMap built{std::move(keys), std::move(*layout), {}};
  // key_at lists, slot by slot, the input index of the key placed there, so entries follow slot
  // order and each value is that key's input index.
  for (const std::size_t k : built.layout.key_at) {
    built.entries.push_back({built.keys[k], k});
  }
  return built;
}

std::vector<std::string> numbered(std::size_t n) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < n; ++i) {
    keys.push_back("/assets/file-" + std::to_string(i) + ".js");
  }
  return keys;
}

TEST(PerfectHash, EveryLaidOutKeyIsFoundAtItsOwnEntry) {
  // Near-miss keys share a set, alongside the empty key and one with an embedded NUL, so lookups
  // must tell apart keys differing only in case, length or a trailing slash.
  const std::vector<std::vector<std::string>> key_sets{
      {"/index.html"},
      {"/a", "/b"},
      {"/", "/index.html", "/INDEX.HTML", "/index.htm", "/index.html/"},
      {"", "/x", std::string{"/nul\0byte", 9}},
      numbered(37),
      numbered(500),
  };
  for (const auto& keys : key_sets) {
    const BuiltMap built = build(keys);
    ASSERT_EQ(built.entries.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto* entry = find(built.map(), keys[i]);
      ASSERT_NE(entry, nullptr) << keys[i];
      EXPECT_EQ(entry->value, i);
    }
  }
}

TEST(PerfectHash, KeysOutsideTheMapMiss) {
  const BuiltMap built = build({"/index.html", "/docs/guide.html", "/app.js"});
  // find compares the whole key, so a key whose hash lands on a filled slot still misses; the last
  // candidate is /app.js with a trailing NUL.
  for (const std::string_view other : std::initializer_list<std::string_view>{"index.html", "/INDEX.HTML", "/index.html ", "/index.htm", "/", "",
                                       "/app.js/", std::string_view{"/app.js\0", 8}}) {
    EXPECT_EQ(find(built.map(), other), nullptr) << other;
  }
}

TEST(PerfectHash, OneKeyTakesThePairZeroZeroUnderTheFirstHashKey) {
  const BuiltMap built = build({"/index.html"});
  EXPECT_EQ(built.layout.hash_key, tools::kFirstHashKey);
  ASSERT_EQ(built.layout.displacements.size(), 1u);
  EXPECT_EQ(built.layout.displacements[0], (std::array<std::uint32_t, 2>{0, 0}));
}

TEST(PerfectHash, NoKeysGiveNoPairsAndEveryLookupMisses) {
  // With no keys there are no pairs, and find must miss without indexing into them.
  const BuiltMap built = build({});
  EXPECT_TRUE(built.layout.displacements.empty());
  EXPECT_EQ(find(built.map(), "/index.html"), nullptr);
  EXPECT_EQ(find(built.map(), ""), nullptr);
}

TEST(PerfectHash, TheSameKeysGiveTheSameLayout) {
  const BuiltMap first = build(numbered(50));
  const BuiltMap second = build(numbered(50));
  EXPECT_EQ(first.layout.hash_key, second.layout.hash_key);
  // Layout is deterministic, so rebuilding from the same keys reproduces it exactly.
  EXPECT_EQ(first.layout.displacements, second.layout.displacements);
  EXPECT_EQ(first.layout.key_at, second.layout.key_at);
}

TEST(PerfectHash, ARepeatedKeyIsRefused) {
  const std::vector<std::string_view> keys{"/a", "/b", "/a"};
  const auto layout = layout_perfect_hash(keys);
  ASSERT_FALSE(layout.has_value());
  // The error names the repeated key.
  EXPECT_EQ(layout.error(), "repeated key: /a");
}

TEST(PerfectHash, TheHashIsConstantEvaluableAndDependsOnTheHashKey) {
  constexpr KeyHash a = key_hash("/index.html", 1);
  constexpr KeyHash b = key_hash("/index.html", 2);
  // Being in a static_assert proves key_hash runs at compile time; the hash key must change at
  // least one of the three parts.
  static_assert(a.bucket != b.bucket || a.first != b.first || a.second != b.second);
  const KeyHash again = key_hash("/index.html", 1);
  EXPECT_EQ(again.bucket, a.bucket);
  EXPECT_EQ(again.first, a.first);
  EXPECT_EQ(again.second, a.second);
}

}  // namespace
}  // namespace orvelle::assets
