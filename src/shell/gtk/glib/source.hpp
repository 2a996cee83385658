#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <utility>

namespace orvelle::shell::gtk {

// A source of the UI thread's main loop that goes when its holder goes: an idle or a timeout whose body
// runs each time it is due, for as long as the body returns true and the holder keeps it.
class Source {
 public:
  using Body = std::move_only_function<bool()>;

  Source() = default;
  static Source idle(int priority, Body body);
  static Source timeout(std::chrono::milliseconds period, Body body);
  ~Source() { reset(); }
  Source(Source&& other) noexcept : source_(std::exchange(other.source_, nullptr)) {}
  Source& operator=(Source&& other) noexcept {
    Source replaced{std::move(*this)};
    source_ = std::exchange(other.source_, nullptr);
    return *this;
  }

  // Whether the body is still to run.
  bool pending() const noexcept { return source_ && !g_source_is_destroyed(source_); }
  void reset() noexcept;

 private:
  static Source attach(GSource* source, int priority, Body body);
  explicit Source(GSource* source) noexcept : source_(source) {}
  GSource* source_ = nullptr;
};

}  // namespace orvelle::shell::gtk
