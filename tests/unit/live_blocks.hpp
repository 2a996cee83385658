#pragma once

// Test-only replacement of the global allocation functions that counts, per thread, the heap blocks that
// thread allocated while it tracks and has not freed yet. A binary that links live_blocks.cpp must not
// link orvelle::alloc_abort.

namespace live_blocks {

// Starts counting on the calling thread from zero.
void start_tracking() noexcept;
void stop_tracking() noexcept;
// Blocks allocated on this thread since tracking started and not yet freed.
long live() noexcept;
// The most blocks that were live at once since tracking started.
long peak() noexcept;
// Makes the `n`-th further tracked allocation on this thread fail (1 is the next one), as exhausted
// memory would.
void fail_allocation(long n) noexcept;

}  // namespace live_blocks
