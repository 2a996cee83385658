#pragma once

#include <string>

#include "shell/core/bridge/invoke_key.hpp"

namespace orvelle::shell {

struct StartupScriptOptions {
  // Freeze the page's object prototype before anything else runs.
  bool freezePrototype = false;
};

// The script placed in every top-level document that a web view loads, before the page's own scripts: it
// takes the native post function out of the page's reach and defines the frozen bridge object
// `window.__SHELL_BRIDGE__` with `invoke(command, args)`, which carries `key`, and `listen(event, handler)`,
// which resolves with the function that ends the listening; and the drag-region behaviour. It keeps its own
// references to the builtins it uses, so a page that replaces them later cannot reach or redirect the bridge.
std::string startup_script(const InvokeKey& key, const StartupScriptOptions& options);

}  // namespace orvelle::shell
