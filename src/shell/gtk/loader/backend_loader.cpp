#include "shell/gtk/loader/backend_loader.hpp"

#include <dlfcn.h>

#include <string>

#include "platform/expected_ops.hpp"
#include "shell/gtk/loader/backend_entry.hpp"
#include "shell/gtk/engine_dialog/missing_engine_dialog.hpp"

namespace orvelle::shell::gtk {
namespace {

// The entry that `module` exports under `symbol`, a pointer to a function of the shell's. The module binds
// its own symbols when it is opened (it is linked with -z now), so a library that lacks a function the
// module calls is refused here; the libraries that it brings in bind lazily, as those of a program file do.
template <class Entry>
std::expected<Entry, ShellError> open_module(const std::filesystem::path& module, const char* symbol) {
  if (module.empty()) {
    return std::unexpected(error::WebEngineUnloadable{"the folder of the program file and its backend is unknown"});
  }
  void* handle = ::dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return std::unexpected(error::WebEngineUnloadable{::dlerror()});
  void* entry = ::dlsym(handle, symbol);
  if (!entry) return std::unexpected(error::WebEngineUnloadable{::dlerror()});
  return *static_cast<const Entry*>(entry);
}

}  // namespace

std::expected<void, ShellError> run_loaded(Builder&& builder, RunPlan&& plan, const EnginePieces& pieces) {
  const auto entry = open_module<BackendEntry>(pieces.backendModule, kBackendEntrySymbol);
  const auto present = entry | platform::and_then([&](BackendEntry) { return check_engine_files(pieces); });
  if (!present) {
    // Without the dialog's module, or GTK, the user is told as without a display: by the report alone.
    if (const auto dialog = open_module<DialogEntry>(pieces.dialogModule, kDialogEntrySymbol)) {
      (*dialog)(present.error(), plan.identity.name, builder.settings().openOnDesktop);
    }
    return std::unexpected(present.error());
  }
  return (*entry)(std::move(builder), std::move(plan), pieces);
}

}  // namespace orvelle::shell::gtk
