#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/access_authority.hpp"
#include "context/app_context.hpp"
#include "context/build_settings.hpp"
#include "shell/core/bridge/request_router.hpp"
#include "shell/core/bridge/startup_script.hpp"
#include "shell/core/groups/group_registry.hpp"
#include "shell/core/origin/own_origin.hpp"
#include "shell/core/run/builder.hpp"
#include "shell/core/run/shell_error.hpp"
#include "shell/core/run/window_plan.hpp"

namespace orvelle::assets {
class AssetAccess;
}

namespace orvelle::shell {

struct IconPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Rows top to bottom, four bytes a pixel: red, green, blue, alpha.
  std::span<const std::uint8_t> rgba;
};

// Everything the backend needs, decided from the application context by the core. Views into the
// context stay valid for the whole run.
struct RunPlan {
  AppIdentity identity;
  // Names the profile folders.
  std::string identifier;
  // The front-end source when it is an address; the own origin is the base otherwise.
  std::optional<std::string> frontendAddress;
  StartupScriptOptions script;
  // The windows to create, in order; one that cannot be created carries its error.
  std::vector<std::expected<WindowPlan, ShellError>> windows;
  std::optional<IconPixels> windowIcon;
  // What every command request is checked against; without one, every request is refused.
  const context::AccessAuthority* authority = nullptr;
  // Answers a request of the own origin by its address.
  std::function<OwnOriginResponse(std::string_view address)> serveOwnOrigin;
  // The asset interface whose start hook runs once the windows exist; nothing when there is none.
  assets::AssetAccess* assets = nullptr;
  // Where a fixed runtime is taken from, set as "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER" before the backend runs.
  std::optional<std::filesystem::path> runtimeFolder;
};

// The shell's run operation on a context, which it owns from here on: the plan made from the context, run
// as run_plan runs it.
std::expected<void, ShellError> run(Builder&& builder, context::AppContext&& context);

// Runs the shell on a plan. It refuses any thread but the main one, sets the runtime folder, then hands over
// to the backend, whose event loop runs until the last window has closed. It returns the shell's error when
// the shell fails while being built, or nothing once the loop has ended and everything the shell started is
// gone; a fatal failure raised in the loop passes out of here.
std::expected<void, ShellError> run_plan(Builder&& builder, RunPlan&& plan);

// The whole plan for a context; views into `context` must outlive the run.
RunPlan make_run_plan(context::AppContext& context);

// The front-end source's address when it is of the address kind.
std::optional<std::string> frontend_address(const context::BuildSettings& build);

// Only the fixed-runtime kind has a folder: the mode's path joined to the folder holding the program file,
// when that folder is known.
std::optional<std::filesystem::path> runtime_folder(const context::RuntimeInstallMode& mode,
                                                    const std::optional<std::filesystem::path>& programFile);

// Whether the calling thread is the process's main thread.
bool on_main_thread();

// The running program file, from the system; nothing when the system does not say.
std::optional<std::filesystem::path> program_file();

namespace detail {
// The backend's hook, defined by the one backend library that CMake builds.
std::expected<void, ShellError> run_backend(Builder&& builder, RunPlan&& plan);
}  // namespace detail

}  // namespace orvelle::shell
