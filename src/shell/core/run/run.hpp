#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "shell/core/run/builder.hpp"
#include "shell/core/groups/command_group.hpp"
#include "shell/core/origin/own_origin.hpp"
#include "shell/core/bridge/request_router.hpp"
#include "shell/core/run/shell_error.hpp"
#include "shell/core/bridge/startup_script.hpp"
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
  AccessCheck access;
  // Answers a request of the own origin by its address.
  std::function<OwnOriginResponse(std::string_view address)> serveOwnOrigin;
  // The asset interface whose start hook runs once the windows exist; nothing when there is none.
  assets::AssetAccess* assets = nullptr;
};

// Runs the shell on a plan: refuses any thread but the main one, then hands over to the backend, whose
// event loop owns the process from then on. Returns only when the shell fails while being built, or when
// a test's last-window hook stops the loop; a fatal failure raised in the loop passes out of here.
std::expected<void, ShellError> run_plan(Builder&& builder, RunPlan&& plan);

// Whether the calling thread is the process's main thread.
bool on_main_thread();

// The folder that a fixed runtime is taken from: `runtimePath` joined to the folder holding the program
// file; nothing when the program file or its folder is unknown.
std::optional<std::filesystem::path> fixed_runtime_folder(const std::optional<std::filesystem::path>& programFile,
                                                          const std::filesystem::path& runtimePath);
// The running program file, from the system; nothing when the system does not say.
std::optional<std::filesystem::path> program_file();

namespace detail {
// The backend's hook, defined by the one backend library that CMake builds.
std::expected<void, ShellError> run_backend(Builder&& builder, RunPlan&& plan);
}  // namespace detail

}  // namespace orvelle::shell
