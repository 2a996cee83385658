#include "platform/fatal.hpp"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace orvelle::platform {
namespace {

// The name that reports carry whole; the system's copy may be shorter.
thread_local std::optional<std::string> thread_name;

// The system keeps at most 15 bytes; cut at a character boundary so the system's name stays valid UTF-8.
std::string system_thread_name(std::string_view name) {
  constexpr std::size_t kLimit = 15;
  if (name.size() <= kLimit) return std::string{name};
  std::size_t cut = kLimit;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0U) == 0x80U) --cut;
  return std::string{name.substr(0, cut)};
}

}  // namespace

void set_current_thread_report_name(std::string_view name) { thread_name.emplace(name); }

void set_current_thread_name(std::string_view name) {
  set_current_thread_report_name(name);
  (void)pthread_setname_np(pthread_self(), system_thread_name(name).c_str());
}

std::string current_thread_name() { return thread_name.value_or("<unnamed>"); }

bool write_stderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EBADF;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void raise_fatal(std::string_view message, SourcePosition where) {
  std::string report = "\nthread '";
  report += current_thread_name();
  report += "' (";
  report += std::to_string(::gettid());
  report += ") panicked at ";
  report += where.file;
  report += ':';
  report += std::to_string(where.line);
  report += ':';
  report += std::to_string(where.column);
  report += ":\n";
  report += message;
  report += '\n';
  // The report is best effort: a failing standard error must not hide the failure itself.
  (void)write_stderr(report);
  throw FatalFailure{std::string{message}};
}

void raise_fatal(std::string_view message, std::source_location where) {
  raise_fatal(message, SourcePosition{where.file_name(), static_cast<std::uint32_t>(where.line()),
                                      static_cast<std::uint32_t>(where.column())});
}

}  // namespace orvelle::platform
