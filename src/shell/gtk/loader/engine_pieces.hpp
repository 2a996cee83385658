#pragma once

// Where the pieces of the web engine that the shell needs are, and whether its files are there. Neither
// this nor the loader names a WebKit type: the program file that they serve does not link the engine.

#include <expected>
#include <filesystem>
#include <optional>

#include "shell/core/run/run.hpp"

namespace orvelle::shell::gtk {

struct EnginePieces {
  // The shell's backend, which links the engine's libraries.
  std::filesystem::path backendModule;
  // The missing-engine dialog, which links GTK.
  std::filesystem::path dialogModule;
  // The engine's own folder: its helper processes and the bundle through which web processes load
  // extensions.
  std::filesystem::path engineFolder;
  // The folder that holds the shell's web process extension.
  std::filesystem::path extensionDirectory;
};

// The pieces as installed: the backend, the dialog and the extension relative to the program file, in the build tree
// as after installation (bin/../lib/orvelle-desktop/), the engine where the engine it was built against
// keeps them.
EnginePieces installed_engine_pieces(const std::optional<std::filesystem::path>& programFile);

// The first of the engine's files and the extension that is missing, or nothing when all are there.
std::expected<void, ShellError> check_engine_files(const EnginePieces& pieces);

}  // namespace orvelle::shell::gtk
