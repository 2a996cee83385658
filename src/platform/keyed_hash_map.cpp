/*
 * Implements the per-thread key pairs and the SipHash function behind the keyed maps. Each thread
 * draws one pair from getrandom on first use and hands it out, raising the first key by one per
 * call. siphash13 and siphash24 share one templated core that differs only in its round counts.
 */
#include "platform/keyed_hash_map.hpp"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace orvelle::platform {
namespace {

// Empty until the thread's first next_thread_hash_keys call; peek_thread_hash_keys reads it
// without filling it.
thread_local std::optional<HashKeys> thread_keys;

HashKeys draw_keys() noexcept {
  unsigned char bytes[16] = {};
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    // getrandom may fill fewer bytes than asked, so the loop continues from `filled`; an
    // interrupted call is retried, and any other failure stops the loop with `filled` short, which
    // the fallback below detects.
    const ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    filled += static_cast<std::size_t>(n);
  }
  HashKeys keys{};
  std::memcpy(&keys.k0, bytes, 8);
  std::memcpy(&keys.k1, bytes + 8, 8);
  if (filled < sizeof bytes) {
    // Without a random source, keys that at least differ between runs and threads.
    keys.k0 ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Mixes in the address of this thread's own variable, which differs between threads alive at
    // the same time.
    keys.k1 ^= reinterpret_cast<std::uintptr_t>(&thread_keys);
  }
  return keys;
}

// Defined for b from 1 to 63; the rounds only pass 13, 16, 17, 21 and 32.
constexpr std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0, v1, v2, v3;
  void round() noexcept {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

std::uint64_t load_le(const unsigned char* p, std::size_t n) noexcept {
  std::uint64_t word = 0;
  // Reads n bytes little-endian (n at most 8), leaving the high bytes zero: bytes {0x01, 0x02}
  // give 0x0201.
  for (std::size_t i = 0; i < n; ++i) word |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return word;
}

template <int CompressionRounds, int FinalRounds>
std::uint64_t siphash(HashKeys keys, std::span<const unsigned char> bytes) noexcept {
  // The four state words start from the keys xored with the standard SipHash initial constants.
  SipState s{keys.k0 ^ 0x736f6d6570736575ULL, keys.k1 ^ 0x646f72616e646f6dULL, keys.k0 ^ 0x6c7967656e657261ULL,
             keys.k1 ^ 0x7465646279746573ULL};
  const auto compress = [&s](std::uint64_t m) {
    s.v3 ^= m;
    for (int i = 0; i < CompressionRounds; ++i) s.round();
    s.v0 ^= m;
  };
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) compress(load_le(bytes.data() + i, 8));
  // The last word holds the 0 to 7 leftover bytes and the input length's low byte in its top 8
  // bits. A 10-byte input compresses one whole word, then bytes 8 and 9 with 10 << 56. An empty
  // input still compresses one word.
  compress(load_le(bytes.data() + whole, bytes.size() - whole) | (static_cast<std::uint64_t>(bytes.size()) << 56));
  s.v2 ^= 0xff;
  for (int i = 0; i < FinalRounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

HashKeys next_thread_hash_keys() {
  if (!thread_keys) thread_keys = draw_keys();
  // The pair is copied before the increment, so the thread's first map gets the drawn keys
  // unchanged and each later map gets k0 one higher.
  const HashKeys current = *thread_keys;
  ++thread_keys->k0;
  return current;
}

std::optional<HashKeys> peek_thread_hash_keys() noexcept { return thread_keys; }

std::uint64_t siphash13(HashKeys keys, std::span<const unsigned char> bytes) noexcept {
  return siphash<1, 3>(keys, bytes);
}
std::uint64_t siphash24(HashKeys keys, std::span<const unsigned char> bytes) noexcept {
  return siphash<2, 4>(keys, bytes);
}

}  // namespace orvelle::platform
