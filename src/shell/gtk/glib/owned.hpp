#pragma once

// Ownership of GLib values without a hand-written unref on any return path.

#include <glib-object.h>

#include <memory>

namespace orvelle::shell::gtk {

// A unique_ptr whose deleter is the C function that releases the value.
template <auto Release>
struct ReleaseWith {
  template <class T>
  void operator()(T* value) const noexcept {
    Release(value);
  }
};
template <class T, auto Release>
using Owned = std::unique_ptr<T, ReleaseWith<Release>>;

template <class T>
using GObjectPtr = Owned<T, g_object_unref>;
using GErrorPtr = Owned<GError, g_error_free>;
using GCharPtr = Owned<char, g_free>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;
using VariantPtr = Owned<GVariant, g_variant_unref>;

// Takes over a reference that the caller already owns (a "transfer full" result).
template <class T>
GObjectPtr<T> adopt(T* object) noexcept {
  return GObjectPtr<T>{object};
}

// Takes a reference of its own to an object that the caller only borrows ("transfer none").
template <class T>
GObjectPtr<T> retain(T* object) noexcept {
  return GObjectPtr<T>{object ? static_cast<T*>(g_object_ref(object)) : nullptr};
}

// A variant held whole: a floating one is sunk, any other gets a reference of its own.
inline VariantPtr hold(GVariant* value) noexcept { return VariantPtr{value ? g_variant_ref_sink(value) : nullptr}; }

// The GError that a call fills in through `&out`: `GErrorPtr failure; call(..., out(failure))`.
class ErrorOut {
 public:
  explicit ErrorOut(GErrorPtr& into) noexcept : into_(into) {}
  ~ErrorOut() { into_.reset(raw_); }
  ErrorOut(const ErrorOut&) = delete;
  ErrorOut& operator=(const ErrorOut&) = delete;
  operator GError**() noexcept { return &raw_; }

 private:
  GErrorPtr& into_;
  GError* raw_ = nullptr;
};
inline ErrorOut out(GErrorPtr& into) noexcept { return ErrorOut{into}; }

}  // namespace orvelle::shell::gtk
