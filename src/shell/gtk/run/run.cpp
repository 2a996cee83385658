#include "shell/gtk/loader/backend_entry.hpp"
#include "shell/gtk/run/application.hpp"

namespace orvelle::shell::gtk {

std::expected<void, ShellError> run_app(Builder&& builder, RunPlan&& plan, const EnginePieces& pieces) {
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return std::unexpected(error::DisplayUnavailable{display ? display : ""});
  }
  Application app{std::move(builder), std::move(plan), pieces.extensionDirectory};
  app.run();
  return {};
}

}  // namespace orvelle::shell::gtk

// The one symbol of the shell's own that the module exports, named by kBackendEntrySymbol.
extern "C" [[gnu::visibility("default")]] const orvelle::shell::gtk::BackendEntry orvelle_gtk_backend_entry =
    &orvelle::shell::gtk::run_app;
