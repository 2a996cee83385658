#pragma once

#include <cstdint>
#include <expected>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace orvelle::platform {

// A place in the program's source as failure reports name it, for a report whose position is fixed text;
// every other report names the place of its call.
struct SourcePosition {
  std::string_view file;
  std::uint32_t line;
  std::uint32_t column;
};

// The payload of a fatal failure. Only raise_fatal throws it, after the failure report has been written;
// only a thread's runner and the program's start routine catch it.
class FatalFailure {
 public:
  explicit FatalFailure(std::string message) : message_(std::move(message)) {}
  const std::string& message() const noexcept { return message_; }

 private:
  std::string message_;
};

// Writes the failure report to standard error (a line break; a line naming the current thread, its
// system id and `where`; the message on a line of its own), then throws FatalFailure.
[[noreturn]] void raise_fatal(std::string_view message, SourcePosition where);
// The same at the place of the call, its file named relative to the project's root.
[[noreturn]] void raise_fatal(std::string_view message,
                              std::source_location where = std::source_location::current());

// The fixed text of a failed result check, which precedes ": " and the error's debug form.
inline constexpr std::string_view kFailedResultCheck = "called `expected::value()` on an error value";

// Takes the value of a result that must hold one; an error raises the fatal failure with the error's
// debug form, which `debug_string(const E&)` (found by argument-dependent lookup) renders.
template <class T, class E>
T value_or_fatal(std::expected<T, E>&& result, SourcePosition where) {
  if (!result) {
    std::string message{kFailedResultCheck};
    message += ": ";
    message += debug_string(result.error());
    raise_fatal(message, where);
  }
  return std::move(*result);
}

// Names the calling thread for failure reports and, shortened to what the system allows, for the system.
// A system that refuses the name is no failure.
void set_current_thread_name(std::string_view name);
// Names the calling thread for failure reports only; its system name stays as it is.
void set_current_thread_report_name(std::string_view name);
// The name that failure reports give the calling thread.
std::string current_thread_name();

// Writes all of `text` to standard error. Returns false when writing failed for another reason than a
// missing standard error; a missing standard error discards the text and counts as success.
bool write_stderr(std::string_view text);

}  // namespace orvelle::platform
