/*
 * Finds, for a set of string keys, a hash key and one displacement pair per bucket such that every
 * key lands on its own entry position. layout_perfect_hash rejects repeated keys and then tries a
 * fixed sequence of hash keys. For each hash key, try_hash_key hashes the keys into buckets and
 * places the buckets largest first with place_bucket, which searches displacement pairs against a
 * shared map of taken positions. Every step is deterministic, so the same keys in the same order
 * always give the same layout.
 */
#include "perfect_hash_layout.hpp"

#include <algorithm>
#include <numeric>
#include <optional>

#include "assets/perfect_hash.hpp"

namespace orvelle::tools {
namespace {

// How many hash keys are tried before giving up.
constexpr int kHashKeyAttempts = 64;
// Keys per displacement pair, on average: fewer pairs make a smaller map and a longer search.
constexpr std::size_t kKeysPerBucket = 4;

using Displacement = std::array<std::uint32_t, 2>;

// Tries every displacement pair in a fixed order until the bucket's keys land on distinct free entries.
std::optional<Displacement> place_bucket(std::span<const std::size_t> bucket, std::span<const assets::KeyHash> hashes,
                                         std::vector<bool>& taken) {
  const std::size_t n = taken.size();
  std::vector<std::size_t> positions(bucket.size());
  // All n × n pairs are tried in order; with n = 5, d = 7 is the pair {1, 2}.
  for (std::uint64_t d = 0; d < std::uint64_t{n} * n; ++d) {
    const Displacement pair{static_cast<std::uint32_t>(d / n), static_cast<std::uint32_t>(d % n)};
    // entry_index, which lookups also use, receives the candidate pair as a one-element list.
    const std::array<Displacement, 1> probe{pair};
    bool fits = true;
    for (std::size_t i = 0; i < bucket.size() && fits; ++i) {
      const std::size_t p = assets::entry_index(hashes[bucket[i]], probe, n);
      const auto placed = std::span{positions}.first(i);
      // A position fits only if no earlier bucket took it and no earlier key of this bucket landed
      // there; the first clash ends the inner loop.
      fits = !taken[p] && std::find(placed.begin(), placed.end(), p) == placed.end();
      positions[i] = p;
    }
    if (fits) {
      // Positions are claimed only once the whole bucket fits, so a rejected pair leaves `taken`
      // unchanged.
      for (const std::size_t p : positions) {
        taken[p] = true;
      }
      return pair;
    }
  }
  return std::nullopt;
}

std::optional<PerfectHashLayout> try_hash_key(std::span<const std::string_view> keys, std::uint64_t hash_key) {
  const std::size_t n = keys.size();
  // Rounds up: 9 keys make 3 buckets, and 1 key makes 1.
  const std::size_t bucket_count = (n + kKeysPerBucket - 1) / kKeysPerBucket;
  std::vector<assets::KeyHash> hashes;
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < n; ++i) {
    hashes.push_back(assets::key_hash(keys[i], hash_key));
    buckets[hashes.back().bucket % bucket_count].push_back(i);
  }
  std::vector<std::size_t> order(bucket_count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Largest buckets first, equal ones in bucket order. (Not std::stable_sort: with clang, libstdc++ 12's
  // temporary buffer is a deprecated call in C++23.)
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return buckets[a].size() != buckets[b].size() ? buckets[a].size() > buckets[b].size() : a < b;
  });

  // Buckets that are never placed keep the pair {0, 0}; key_at has one slot per key, as there are
  // exactly n positions.
  PerfectHashLayout layout{hash_key, std::vector<Displacement>(bucket_count), std::vector<std::size_t>(n)};
  std::vector<bool> taken(n);
  for (const std::size_t b : order) {
    // The buckets are sorted by size, so the first empty bucket means all the rest are empty too.
    if (buckets[b].empty()) {
      break;
    }
    const auto pair = place_bucket(buckets[b], hashes, taken);
    // One bucket with no fitting pair fails the whole hash key, and the caller moves on to the
    // next one.
    if (!pair) {
      return std::nullopt;
    }
    layout.displacements[b] = *pair;
  }
  for (std::size_t i = 0; i < n; ++i) {
    // key_at holds indices into `keys` in the order given, not into the sorted copy.
    layout.key_at[assets::entry_index(hashes[i], layout.displacements, n)] = i;
  }
  return layout;
}

}  // namespace

std::expected<PerfectHashLayout, std::string> layout_perfect_hash(std::span<const std::string_view> keys) {
  // The sorted copy is used only to find duplicates; the layout is built from the keys in their
  // given order.
  std::vector<std::string_view> sorted(keys.begin(), keys.end());
  std::sort(sorted.begin(), sorted.end());
  if (const auto repeated = std::adjacent_find(sorted.begin(), sorted.end()); repeated != sorted.end()) {
    return std::unexpected("repeated key: " + std::string{*repeated});
  }
  if (keys.empty()) {
    // With no keys there are no buckets and no entries, under the first hash key.
    return PerfectHashLayout{kFirstHashKey, {}, {}};
  }
  std::uint64_t hash_key = kFirstHashKey;
  for (int attempt = 0; attempt < kHashKeyAttempts; ++attempt) {
    if (auto layout = try_hash_key(keys, hash_key)) {
      return std::move(*layout);
    }
    // Each hash key is mixed from the previous one, so the sequence of tries is the same on every
    // run.
    hash_key = assets::detail::mix64(hash_key + 0x9E3779B97F4A7C15ULL);
  }
  return std::unexpected("no perfect hash found for " + std::to_string(keys.size()) + " keys");
}

}  // namespace orvelle::tools
