#pragma once

#include <string>
#include <string_view>

namespace orvelle::shell {

struct StartupScriptOptions {
  // Freeze the page's object prototype before anything else runs.
  bool freezePrototype = false;
};

// The script that the web process extension runs in every top-level document that a web view loads, before
// the page's own scripts: a function expression that the extension calls with its two native functions,
// post and subscribe (see protocol_names.hpp), so that they stay in the script's hands alone. It defines
// the frozen bridge object `window.__SHELL_BRIDGE__` with `invoke(command, args)`, which carries `key` (an
// invoke key's text), and `listen(event, handler)`, which resolves with the function that ends the
// listening; and the drag-region behaviour. It keeps its own references to the builtins it uses, so a page
// that replaces them later cannot reach or redirect the bridge.
std::string startup_script(std::string_view key, const StartupScriptOptions& options);

}  // namespace orvelle::shell
