/*
 * Renders a system error number in two forms: a debug form that holds the number, a class name
 * from kind_name and the system's message in quotes, and a plain text of the message followed by
 * the number. Both forms take the message from the system error category.
 */
#include "main/os_error.hpp"

#include <cerrno>
#include <string_view>
#include <system_error>

#include "platform/debug_text.hpp"

namespace orvelle::entry {
namespace {

// Our own classes of the errors that thread creation, joining and writing can meet.
std::string_view kind_name(int code) {
  switch (code) {
    case EAGAIN: return "WouldBlock";
    case ENOMEM: return "OutOfMemory";
    case EINVAL: return "InvalidInput";
    case EPERM:
    case EACCES: return "PermissionDenied";
    case ENOENT:
    case ESRCH: return "NotFound";
    case EDEADLK: return "Deadlock";
    case EINTR: return "Interrupted";
    case EBADF: return "BadDescriptor";
    case ENOSPC: return "StorageFull";
    case EDQUOT: return "QuotaExceeded";
    case EFBIG: return "FileTooLarge";
    case EPIPE: return "BrokenPipe";
    case EIO: return "InputOutput";
    // Any number not listed here falls to "Uncategorized", and debug_string still prints its code
    // and the system's message for it.
    default: return "Uncategorized";
  }
}

std::string message(const OsError& error) { return std::system_category().message(error.code); }

}  // namespace

std::string debug_string(const OsError& error) {
  std::string out = "Os { code: " + std::to_string(error.code) + ", kind: ";
  out += kind_name(error.code);
  out += ", message: " + platform::debug_quoted(message(error)) + " }";
  return out;
}

std::string text(const OsError& error) { return message(error) + " (os error " + std::to_string(error.code) + ")"; }

}  // namespace orvelle::entry
