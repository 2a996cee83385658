/*
 * Creates a builder holding a freshly drawn invoke key; a failed draw is treated as fatal through
 * raise_fatal.
 */
#include "shell/core/run/builder.hpp"

#include "platform/fatal.hpp"

namespace orvelle::shell {

Builder Builder::with_defaults() {
  auto key = InvokeKey::draw();
  if (!key) {
    platform::raise_fatal("failed to draw the invoke key from the system's random source: " + key.error().message());
  }
  return Builder{std::move(*key)};
}

}  // namespace orvelle::shell
