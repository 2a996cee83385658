#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "context/access_authority.hpp"
#include "context/app_context.hpp"
#include "context/build_settings.hpp"
#include "context/window_settings.hpp"
#include "shell/core/run/run.hpp"

namespace orvelle::shell {

// The shell's run operation. It refuses any thread but the main one, applies the runtime install mode,
// then runs the backend on the plan made from the context, which it owns from here on. It returns the
// shell's error when the shell fails while being built; otherwise the event loop ends the process (with
// status 0 once the last window has closed), and a fatal failure raised in the loop passes out of here.
std::expected<void, ShellError> run(Builder&& builder, context::AppContext&& context);

// What the backend creates for one window definition.
std::expected<WindowPlan, ShellError> plan_window(const context::WindowSettings& window,
                                                  std::optional<std::string_view> frontendAddress);

// The front-end source's address when it is of the address kind.
std::optional<std::string> frontend_address(const context::BuildSettings& build);

// The access check of every command request: the authority's resolution, under a lock of the check's own.
AccessCheck access_check(const context::AccessAuthority& authority);

// Only the fixed-runtime kind sets "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", to the mode's path joined to the
// program file's folder, and only when that folder is known.
void apply_runtime_install_mode(const context::RuntimeInstallMode& mode,
                                const std::optional<std::filesystem::path>& programFile);

// The whole plan for a context; views into `context` must outlive the run.
RunPlan make_run_plan(context::AppContext& context);

}  // namespace orvelle::shell
