#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace orvelle::platform {

// The two 64-bit keys of a keyed hash.
struct HashKeys {
  std::uint64_t k0;
  std::uint64_t k1;
  friend bool operator==(const HashKeys&, const HashKeys&) = default;
};

// The keys for a new map on the calling thread: the thread's pair, drawn from the system's random source
// (16 bytes) when its first map is made; each call then increases the pair's first key by one.
HashKeys next_thread_hash_keys();
// The pair that the next map on the calling thread will take, without drawing or advancing it; absent
// before the thread's first map.
std::optional<HashKeys> peek_thread_hash_keys() noexcept;

std::uint64_t siphash13(HashKeys keys, std::span<const unsigned char> bytes) noexcept;
// The original round count, kept for the reference vectors that check the shared rounds.
std::uint64_t siphash24(HashKeys keys, std::span<const unsigned char> bytes) noexcept;

// The bytes a key is hashed and compared by: texts by their characters, paths by the characters they
// were made from (so "a//b" and "a/b" are different keys, as their texts are).
inline std::string_view key_bytes(std::string_view key) noexcept { return key; }
inline std::string_view key_bytes(const std::string& key) noexcept { return key; }
inline std::string_view key_bytes(const std::filesystem::path& key) noexcept { return key.native(); }

struct KeyedHash {
  using is_transparent = void;
  HashKeys keys;
  template <class K>
  std::size_t operator()(const K& key) const noexcept {
    const std::string_view bytes = key_bytes(key);
    return static_cast<std::size_t>(
        siphash13(keys, {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}));
  }
};

struct KeyBytesEqual {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const noexcept {
    return key_bytes(a) == key_bytes(b);
  }
};

// A hash map whose hash is keyed per map from the thread's key pair, so that the placement of entries
// cannot be predicted from outside the process.
template <class K, class V>
class KeyedHashMap {
 public:
  using Storage = std::unordered_map<K, V, KeyedHash, KeyBytesEqual>;
  using const_iterator = typename Storage::const_iterator;
  using value_type = typename Storage::value_type;

  KeyedHashMap() : entries_(0, KeyedHash{next_thread_hash_keys()}) {}

  HashKeys keys() const noexcept { return entries_.hash_function().keys; }

  // Adds the entry, or replaces the value of an equal key and hands the old value back.
  std::optional<V> insert(K key, V value) {
    auto [it, inserted] = entries_.try_emplace(std::move(key), std::move(value));
    if (inserted) return std::nullopt;
    std::optional<V> previous{std::move(it->second)};
    it->second = std::move(value);
    return previous;
  }

  template <class Q>
  const V* find(const Q& key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
  }

  std::size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }

  // Equal when both hold the same entries; the keys of the hash do not take part.
  friend bool operator==(const KeyedHashMap& a, const KeyedHashMap& b) { return a.entries_ == b.entries_; }

 private:
  Storage entries_;
};

}  // namespace orvelle::platform
