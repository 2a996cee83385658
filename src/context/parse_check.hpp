#pragma once

#include <expected>
#include <utility>

#include "platform/fatal.hpp"

namespace orvelle::context {

// Where every literal of context creation that does not parse is reported.
inline constexpr platform::SourcePosition kContextFailurePosition{"src\\main", 5, 14};

// The value of a literal's parse, tested at once: an error is a fatal failure of context creation that
// carries the parser's error in its debug form.
template <class T, class E>
T parse_checked(std::expected<T, E>&& result) {
  return platform::value_or_fatal(std::move(result), kContextFailurePosition);
}

}  // namespace orvelle::context
