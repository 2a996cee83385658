#pragma once

#include <pthread.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "context/app_context.hpp"
#include "main/os_error.hpp"
#include "platform/fatal.hpp"

namespace orvelle::entry {

// The result of a context-creation thread that a fatal failure ended; it keeps the failure's payload,
// which nobody reads.
struct ContextCreationFailed {
  platform::FatalFailure payload;
};

using ContextResult = std::variant<context::AppContext, ContextCreationFailed>;
using ContextWork = std::move_only_function<context::AppContext()>;

struct ThreadSettings {
  std::string name;
  std::size_t stackSize;
};

// The context-creation thread: a system thread with the settings' name and stack, and the result slot it
// shares with its creator.
class ContextThread {
 public:
  // Starts `work` on a new thread, which owns the settings and the work from here on. The thread names
  // itself, runs the work and fills the slot with its context, or with the failure marker when a fatal
  // failure left the work. When the system refuses the thread, name and work are released before the
  // system's error is returned.
  static std::expected<ContextThread, OsError> spawn(ThreadSettings settings, ContextWork work);

  // Waits without a time limit until the thread has ended, then lets go of the whole thread (handle,
  // record, slot) before handing its result over. A failed wait, or a slot still shared or empty after
  // it, is a fatal failure.
  ContextResult join() &&;

  struct Record;

 private:
  ContextThread(pthread_t handle, std::shared_ptr<Record> record) : handle_(handle), record_(std::move(record)) {}

  pthread_t handle_;
  std::shared_ptr<Record> record_;
};

}  // namespace orvelle::entry
