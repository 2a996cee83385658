/*
 * Tests the keyed hashing behind KeyedHashMap and the map built on it. siphash24 is checked
 * against fixed expected values, and siphash13 is checked for its dependence on input length,
 * round count and each key half. The per-thread key source is tested on fresh threads, where
 * peek_thread_hash_keys reports nothing until a map is built, alongside the map's insert, find and
 * equality.
 */
#include "platform/keyed_hash_map.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvelle::platform {
namespace {

constexpr HashKeys kReferenceKeys{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};

// Gives n bytes counting 0, 1, 2 and so on, wrapping after 255; n of 0 gives an empty input.
std::vector<unsigned char> counting_bytes(std::size_t n) {
  std::vector<unsigned char> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i);
  return bytes;
}

// The published vectors of the original round count check the rounds, the word loading and the tail.
TEST(SipHash, MatchesTheReferenceVectors) {
  EXPECT_EQ(siphash24(kReferenceKeys, counting_bytes(0)), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash24(kReferenceKeys, counting_bytes(15)), 0xa129ca6149be45e5ULL);
}

TEST(SipHash, OneThreeDependsOnKeysLengthAndEveryByte) {
  std::set<std::uint64_t> seen;
  // Lengths 0 through 17 straddle the 8- and 16-byte word boundaries; 18 distinct results mean no
  // two lengths collided.
  for (std::size_t n = 0; n <= 17; ++n) seen.insert(siphash13(kReferenceKeys, counting_bytes(n)));
  EXPECT_EQ(seen.size(), 18U);
  const auto bytes = counting_bytes(9);
  EXPECT_NE(siphash13(kReferenceKeys, bytes), siphash24(kReferenceKeys, bytes));
  EXPECT_NE(siphash13(kReferenceKeys, bytes), siphash13({kReferenceKeys.k0 + 1, kReferenceKeys.k1}, bytes));
  EXPECT_NE(siphash13(kReferenceKeys, bytes), siphash13({kReferenceKeys.k0, kReferenceKeys.k1 + 1}, bytes));
}

TEST(ThreadHashKeys, DrawnOncePerThreadThenFirstKeyCountsUp) {
  std::array<HashKeys, 2> first_of_thread{};
  for (auto& first : first_of_thread) {
    std::thread([&first] {
      EXPECT_EQ(peek_thread_hash_keys(), std::nullopt);
      KeyedHashMap<std::string, int> a;
      // The thread's stored keys already run one ahead of a: k0 plus one, k1 unchanged.
      EXPECT_EQ(peek_thread_hash_keys(), (HashKeys{a.keys().k0 + 1, a.keys().k1}));
      KeyedHashMap<std::string, int> b;
      KeyedHashMap<std::string, int> c;
      // Each later map takes the stored keys and advances k0 by one, so b and c get a.k0 + 1 and
      // a.k0 + 2 with a's k1.
      EXPECT_EQ(b.keys(), (HashKeys{a.keys().k0 + 1, a.keys().k1}));
      EXPECT_EQ(c.keys(), (HashKeys{a.keys().k0 + 2, a.keys().k1}));
      first = a.keys();
    }).join();
  }
  // Two draws of 16 random bytes do not meet.
  EXPECT_NE(first_of_thread[0], first_of_thread[1]);
}

TEST(KeyedHashMap, InsertHandsBackTheReplacedValue) {
  KeyedHashMap<std::string, int> map;
  EXPECT_EQ(map.insert("a", 1), std::nullopt);
  EXPECT_EQ(map.insert("b", 2), std::nullopt);
  EXPECT_EQ(map.insert("a", 3), std::optional<int>{1});
  EXPECT_EQ(map.size(), 2U);
  ASSERT_NE(map.find(std::string_view{"a"}), nullptr);
  EXPECT_EQ(*map.find(std::string_view{"a"}), 3);
  EXPECT_EQ(map.find(std::string_view{"A"}), nullptr);
}

TEST(KeyedHashMap, PathKeysAreTheirExactCharacters) {
  KeyedHashMap<std::filesystem::path, std::filesystem::path> map;
  map.insert("a/b", "x");
  EXPECT_NE(map.find(std::filesystem::path{"a/b"}), nullptr);
  // Paths match by their characters alone, so a doubled or trailing separator misses.
  EXPECT_EQ(map.find(std::filesystem::path{"a//b"}), nullptr);
  EXPECT_EQ(map.find(std::filesystem::path{"a/b/"}), nullptr);
}

TEST(KeyedHashMap, EqualityIgnoresTheHashKeys) {
  KeyedHashMap<std::string, int> a;
  KeyedHashMap<std::string, int> b;
  ASSERT_NE(a.keys(), b.keys());
  // Equal contents compare equal even though the two maps hash with different keys.
  EXPECT_EQ(a, b);
  a.insert("k", 1);
  EXPECT_NE(a, b);
  b.insert("k", 1);
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace orvelle::platform
