/*
 * Tests OrderedMap's iteration order, what insert returns, that replacing a value keeps the stored
 * key, and exact-text lookup.
 */
#include "platform/ordered_map.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvelle::platform {
namespace {

std::vector<std::string> keys_of(const OrderedMap<int>& map) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}

TEST(OrderedMap, OrdersByUnsignedBytesWithPrefixFirst) {
  OrderedMap<int> map;
  // Keys compare as unsigned bytes: "Z" (0x5A) precedes lowercase, the key starting with byte 0xC3
  // comes last, and a prefix like "core" comes before "core:app".
  for (const char* key : {"deny-emit", "allow-emit-to", "core:app", "\xC3\xA9", "allow-emit", "core", "Z"})
    EXPECT_FALSE(map.insert(key, 0).has_value());
  EXPECT_EQ(keys_of(map), (std::vector<std::string>{"Z", "allow-emit", "allow-emit-to", "core", "core:app",
                                                    "deny-emit", "\xC3\xA9"}));
}

TEST(OrderedMap, EqualKeyKeepsOldKeyTextAndHandsOldValueBack) {
  OrderedMap<std::string> map;
  ASSERT_FALSE(map.insert("allow-close", "first").has_value());
  // The stored key's address; matching it after the second insert shows the key string was kept,
  // not replaced.
  const std::string* kept = map.find_key("allow-close");
  const auto previous = map.insert("allow-close", "second");
  ASSERT_TRUE(previous.has_value());
  EXPECT_EQ(*previous, "first");
  EXPECT_EQ(map.size(), 1U);
  EXPECT_EQ(map.find_key("allow-close"), kept);
  EXPECT_EQ(*map.find("allow-close"), "second");
}

TEST(OrderedMap, LooksUpByExactCaseSensitiveText) {
  OrderedMap<int> map;
  map.insert("plugin:window|title", 1);
  EXPECT_NE(map.find("plugin:window|title"), nullptr);
  // Changed case, an extra or missing character, and the empty key all miss.
  for (const char* near : {"plugin:window|Title", "plugin:window|title ", "plugin:window|titl", ""})
    EXPECT_EQ(map.find(near), nullptr) << near;
}

}  // namespace
}  // namespace orvelle::platform
