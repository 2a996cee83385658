// The backend's hook for programs that link the backend (tests and tools): the engine's files are checked
// as the loader checks them, then the backend runs in place.
#include "platform/expected_ops.hpp"
#include "shell/gtk/loader/backend_entry.hpp"

namespace orvelle::shell::detail {

std::expected<void, ShellError> run_backend(Builder&& builder, RunPlan&& plan) {
  const gtk::EnginePieces pieces = gtk::installed_engine_pieces(program_file());
  return gtk::check_engine_files(pieces) |
         platform::and_then([&] { return gtk::run_app(std::move(builder), std::move(plan), pieces); });
}

}  // namespace orvelle::shell::detail
