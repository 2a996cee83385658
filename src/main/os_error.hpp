#pragma once

#include <string>

namespace orvelle::entry {

// An error number that the system returned.
struct OsError {
  int code;
};

// `Os { code: 11, kind: WouldBlock, message: "Resource temporarily unavailable" }`
std::string debug_string(const OsError& error);
// "Resource temporarily unavailable (os error 11)"
std::string text(const OsError& error);

}  // namespace orvelle::entry
