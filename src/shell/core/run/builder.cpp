#include "shell/core/run/builder.hpp"

#include "platform/fatal.hpp"

namespace orvelle::shell {

Builder Builder::with_defaults() {
  auto key = InvokeKey::draw();
  if (!key) {
    platform::raise_fatal("failed to draw the invoke key from the system's random source: " + key.error().message(),
                          {"src/shell/core/run/builder.cpp", __LINE__, 5});
  }
  return Builder{std::move(*key)};
}

}  // namespace orvelle::shell
