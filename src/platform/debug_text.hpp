#pragma once

#include <string>
#include <string_view>

namespace orvelle::platform {

// A text as debug forms quote it: in double quotes, with quotes, backslashes and control characters
// escaped, so a field's value cannot be mistaken for the punctuation around it.
std::string debug_quoted(std::string_view text);

}  // namespace orvelle::platform
