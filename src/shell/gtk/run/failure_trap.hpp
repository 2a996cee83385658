#pragma once

#include <gtk/gtk.h>

#include <exception>

#include "platform/fatal.hpp"

namespace orvelle::shell::gtk {

// Where a fatal failure raised inside a callback of the main loop goes: the loop stops, and the run raises
// the failure again once it has (the report was written where the failure was raised).
class FailureTrap {
 public:
  // Runs a callback of ours; a fatal failure inside it stops the loop and is kept.
  template <class F>
  void guarded(F&& body) noexcept {
    try {
      body();
    } catch (const platform::FatalFailure&) {
      if (!failure_) failure_ = std::current_exception();
      gtk_main_quit();
    }
  }
  // Raises the kept failure again, when there is one.
  void rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::exception_ptr failure_;
};

}  // namespace orvelle::shell::gtk
