/*
 * Builds the run plan from a context and starts the backend. make_run_plan gathers identity,
 * windows, icon, authority, asset serving and runtime folder. run_plan checks the thread, exports
 * the runtime folder and calls the backend hook.
 */
#include "shell/core/run/run.hpp"

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "assets/asset_access.hpp"

namespace orvelle::shell {

// On Linux the main thread's thread id equals the process id, so any other thread compares
// unequal.
bool on_main_thread() { return ::gettid() == ::getpid(); }

std::optional<std::filesystem::path> program_file() {
  std::error_code failed;
  // /proc/self/exe links to the running binary; a read error or an empty target gives nothing.
  auto path = std::filesystem::read_symlink("/proc/self/exe", failed);
  if (failed || path.empty()) return std::nullopt;
  return path;
}

std::optional<std::filesystem::path> runtime_folder(const context::RuntimeInstallMode& mode,
                                                    const std::optional<std::filesystem::path>& programFile) {
  const auto* fixed = std::get_if<context::FixedRuntime>(&mode);
  // A program file without a parent path, such as a bare name, gives no folder.
  if (!fixed || !programFile || !programFile->has_parent_path()) return std::nullopt;
  // For example, program /opt/app/bin/app with path "runtime" gives /opt/app/bin/runtime. An
  // absolute mode path replaces the folder outright.
  return programFile->parent_path() / fixed->path;
}

std::optional<std::string> frontend_address(const context::BuildSettings& build) {
  if (!build.frontendSource) return std::nullopt;
  if (const auto* a = std::get_if<context::FrontendAddress>(&*build.frontendSource)) return a->url.text();
  return std::nullopt;
}

RunPlan make_run_plan(context::AppContext& ctx) {
  RunPlan plan;
  const auto& settings = ctx.settings;
  plan.identity = {ctx.productInfo.name, ctx.productInfo.version.to_string(), settings.identifier,
                   settings.bundle.publisher, settings.bundle.copyright};
  plan.identifier = settings.identifier;
  plan.frontendAddress = frontend_address(settings.build);
  plan.script.freezePrototype = settings.app.security.freezePrototype;
  for (const auto& window : settings.app.windows) {
    if (window.create) plan.windows.push_back(plan_window(window, plan.frontendAddress));
  }
  if (ctx.defaultWindowIcon) {
    plan.windowIcon =
        IconPixels{ctx.defaultWindowIcon->width, ctx.defaultWindowIcon->height, ctx.defaultWindowIcon->pixels.bytes()};
  }
  // Only a pointer to the authority is stored, so ctx must outlive the plan.
  plan.authority = &ctx.accessAuthority;
  plan.assets = ctx.assets.get();
  if (const assets::AssetAccess* assets = ctx.assets.get()) {
    plan.serveOwnOrigin = [assets, &security = settings.app.security](std::string_view address) {
      return answer_own_origin(*assets, address, kOwnOrigin, security);
    };
  }
  plan.runtimeFolder = runtime_folder(settings.bundle.windows.runtimeInstallMode, program_file());
  return plan;
}

std::expected<void, ShellError> run(Builder&& builder, context::AppContext&& ctx) {
  context::AppContext owned{std::move(ctx)};
  return run_plan(std::move(builder), make_run_plan(owned));
}

std::expected<void, ShellError> run_plan(Builder&& builder, RunPlan&& plan) {
  if (!on_main_thread()) return std::unexpected(error::NotMainThread{});
  // This is set before the backend hook runs and replaces any value already in the environment.
  if (plan.runtimeFolder) ::setenv("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", plan.runtimeFolder->c_str(), 1);
  return detail::run_backend(std::move(builder), std::move(plan));
}

}  // namespace orvelle::shell
