#include "shell/core/run/run.hpp"

// The engine-free tests link no backend; a run that gets past the core's checks ends here.
namespace orvelle::shell::detail {
std::expected<void, ShellError> run_backend(Builder&&, RunPlan&&) { return {}; }
}  // namespace orvelle::shell::detail
