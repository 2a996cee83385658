// The backend's hook for the program file: the backend runs from its module, opened beside the program.
#include "shell/gtk/loader/backend_loader.hpp"

namespace orvelle::shell::detail {

std::expected<void, ShellError> run_backend(Builder&& builder, RunPlan&& plan) {
  return gtk::run_loaded(std::move(builder), std::move(plan), gtk::installed_engine_pieces(program_file()));
}

}  // namespace orvelle::shell::detail
