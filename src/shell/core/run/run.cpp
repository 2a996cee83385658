#include "shell/core/run/run.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <system_error>

namespace orvelle::shell {

bool on_main_thread() { return ::gettid() == ::getpid(); }

std::optional<std::filesystem::path> program_file() {
  std::error_code failed;
  auto path = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed || path.empty()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> fixed_runtime_folder(const std::optional<std::filesystem::path>& programFile,
                                                          const std::filesystem::path& runtimePath) {
  if (!programFile || !programFile->has_parent_path()) return std::nullopt;
  return programFile->parent_path() / runtimePath;
}

std::expected<void, ShellError> run_plan(Builder&& builder, RunPlan&& plan) {
  if (!on_main_thread()) return std::unexpected(error::NotMainThread{});
  return detail::run_backend(std::move(builder), std::move(plan));
}

}  // namespace orvelle::shell
