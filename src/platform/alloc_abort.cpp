// Replaces the global allocation functions so that exhausted memory ends the process at once, with the
// allocation message and an abort, instead of unwinding with std::bad_alloc. Linked into executables only.
#include <cstdlib>
#include <new>

#include "platform/alloc_failure.hpp"

namespace {

void* try_allocate(std::size_t size) noexcept { return std::malloc(size == 0 ? 1 : size); }

void* try_allocate(std::size_t size, std::align_val_t alignment) noexcept {
  // posix_memalign wants at least the alignment of a pointer.
  std::size_t align = static_cast<std::size_t>(alignment);
  if (align < sizeof(void*)) align = sizeof(void*);
  void* p = nullptr;
  return ::posix_memalign(&p, align, size == 0 ? 1 : size) == 0 ? p : nullptr;
}

// The standard loop: a failed attempt calls the installed new-handler and tries again; with no handler
// the process ends.
template <class... Alignment>
void* allocate_or_abort(std::size_t size, Alignment... alignment) {
  while (true) {
    if (void* p = try_allocate(size, alignment...)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) orvelle::platform::abort_allocation_failure(size);
    handler();
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate_or_abort(size); }
void* operator new[](std::size_t size) { return allocate_or_abort(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate_or_abort(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate_or_abort(size, alignment); }

// A caller of a nothrow form checks the result itself, so it still gets a null pointer when memory is
// exhausted, as the standard promises it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return try_allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return try_allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return try_allocate(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return try_allocate(size, alignment);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
