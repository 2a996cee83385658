#include "shell/gtk/loader/backend_loader.hpp"

#include <dlfcn.h>

#include <string>

#include "platform/expected_ops.hpp"
#include "shell/gtk/loader/backend_entry.hpp"
#include "shell/gtk/loader/missing_engine_dialog.hpp"

namespace orvelle::shell::gtk {
namespace {

std::expected<BackendEntry, ShellError> open_backend(const std::filesystem::path& module) {
  if (module.empty()) {
    return std::unexpected(error::WebEngineUnloadable{"the folder of the program file and its backend is unknown"});
  }
  // The module binds its own symbols when it is opened (it is linked with -z now), so an engine that
  // lacks a function the backend calls is refused here; the engine's libraries bind lazily, as the
  // libraries of a program file do.
  void* handle = ::dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) return std::unexpected(error::WebEngineUnloadable{::dlerror()});
  void* entry = ::dlsym(handle, kBackendEntrySymbol);
  if (!entry) return std::unexpected(error::WebEngineUnloadable{::dlerror()});
  return *static_cast<const BackendEntry*>(entry);
}

}  // namespace

std::expected<void, ShellError> run_loaded(Builder&& builder, RunPlan&& plan, const EnginePieces& pieces) {
  const auto entry = open_backend(pieces.backendModule);
  const auto present = entry | platform::and_then([&](BackendEntry) { return check_engine_files(pieces); });
  if (!present) {
    show_missing_engine_dialog(present.error(), plan.identity.name, builder.settings().openOnDesktop);
    return std::unexpected(present.error());
  }
  return (*entry)(std::move(builder), std::move(plan), pieces);
}

}  // namespace orvelle::shell::gtk
