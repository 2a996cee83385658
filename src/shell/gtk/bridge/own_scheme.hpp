#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>

#include "shell/core/origin/own_origin.hpp"

namespace orvelle::shell::gtk {

using ServeOwnOrigin = std::function<OwnOriginResponse(std::string_view address)>;

// Serves the shell's own origin in the web context's pages: a URI scheme of the shell's, secure and
// CORS-enabled, whose requests `serve` answers (without it, every request fails). The context keeps its
// own copy of `serve`.
void register_own_scheme(WebKitWebContext* context, ServeOwnOrigin serve);

}  // namespace orvelle::shell::gtk
