/*
 * Replaces the global allocation functions so a test can count, per thread, the heap blocks
 * allocated while tracking that are still live, and can force one to fail. Unaligned allocations
 * get a Header recording the allocating thread's Counters when tracking, and release decrements
 * only when the block is freed on that thread; aligned forms skip header and counters and use
 * posix_memalign and free directly. A test calls start_tracking, runs the code under test, reads
 * live and peak, then calls stop_tracking; fail_allocation arms a countdown that ends in
 * abort_allocation_failure.
 */
#include "live_blocks.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "platform/alloc_failure.hpp"

namespace live_blocks {
namespace {

struct Counters {
  bool tracking = false;
  long live = 0;
  long peak = 0;
  // Countdown to a forced failure; zero or below means none is armed.
  long fail_in = 0;
};
// thread_local, so threads neither share nor race on their counts.
thread_local Counters counters;

// Each block carries the counters of the thread that allocated it while tracking, or null. The header
// keeps the default new alignment for the block behind it.
struct alignas(__STDCPP_DEFAULT_NEW_ALIGNMENT__) Header {
  Counters* owner;
};

void* allocate(std::size_t size) {
  Counters& mine = counters;
  // With fail_in at 2, the first tracked allocation lowers it to 1 and goes on, the second lowers
  // it to 0 and fails; nothing counts down while not tracking.
  if (mine.tracking && mine.fail_in > 0 && --mine.fail_in == 0) orvelle::platform::abort_allocation_failure(size);
  auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
  if (header == nullptr) orvelle::platform::abort_allocation_failure(size);
  header->owner = mine.tracking ? &mine : nullptr;
  if (mine.tracking && ++mine.live > mine.peak) mine.peak = mine.live;
  return header + 1;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  // Valid only for pointers from allocate, which put the header just before the block.
  Header* header = static_cast<Header*>(p) - 1;
  // Only the allocating thread's own frees are counted; its counters may be gone on other threads.
  if (header->owner != nullptr && header->owner == &counters) --header->owner->live;
  std::free(header);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  void* p = nullptr;
  if (::posix_memalign(&p, static_cast<std::size_t>(alignment), size == 0 ? 1 : size) != 0) {
    orvelle::platform::abort_allocation_failure(size);
  }
  return p;
}

}  // namespace

void start_tracking() noexcept { counters = Counters{.tracking = true}; }
void stop_tracking() noexcept { counters.tracking = false; }
long live() noexcept { return counters.live; }
long peak() noexcept { return counters.peak; }
// Zero disarms, since allocate counts down only a positive fail_in.
void fail_allocation(long n) noexcept { counters.fail_in = n; }

}  // namespace live_blocks

void* operator new(std::size_t size) { return live_blocks::allocate(size); }
void* operator new[](std::size_t size) { return live_blocks::allocate(size); }
// The nothrow forms share allocate, forced-failure check included.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return live_blocks::allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return live_blocks::allocate(size); }
void operator delete(void* p) noexcept { live_blocks::release(p); }
void operator delete[](void* p) noexcept { live_blocks::release(p); }
void operator delete(void* p, std::size_t) noexcept { live_blocks::release(p); }
void operator delete[](void* p, std::size_t) noexcept { live_blocks::release(p); }

// Over-aligned blocks carry no header, so they are never counted and their deletes free the
// pointer directly; routing them through release would misread the bytes before the block as a
// header.
void* operator new(std::size_t size, std::align_val_t a) { return live_blocks::allocate_aligned(size, a); }
void* operator new[](std::size_t size, std::align_val_t a) { return live_blocks::allocate_aligned(size, a); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
