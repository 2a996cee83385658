#include "shell/gtk/loader/engine_pieces.hpp"

#include <unistd.h>

#include <string_view>

namespace orvelle::shell::gtk {
namespace {

constexpr std::string_view kBackendModule = "orvelle-shell-gtk.so";
constexpr std::string_view kDialogModule = "orvelle-engine-dialog.so";
constexpr std::string_view kExtensionFile = "orvelle-web-extension.so";

// What the engine starts or loads by itself from its folder, long after the program has started: a
// missing one would show as a web view that stays empty, or a bridge that never answers.
struct EngineFile {
  std::string_view name;
  int access;
};
constexpr EngineFile kEngineFiles[] = {
    {"WebKitNetworkProcess", X_OK},
    {"WebKitWebProcess", X_OK},
    {"injected-bundle/libwebkit2gtkinjectedbundle.so", R_OK},
};

}  // namespace

EnginePieces installed_engine_pieces(const std::optional<std::filesystem::path>& programFile) {
  EnginePieces pieces{
      .backendModule = {}, .dialogModule = {}, .engineFolder = ORVELLE_WEB_ENGINE_FOLDER, .extensionDirectory = {}};
  // Without the program file's folder the shell's own pieces are nowhere: a relative path would load
  // whatever the working folder holds.
  if (!programFile) return pieces;
  const std::filesystem::path ours = programFile->parent_path() / ".." / "lib" / "orvelle-desktop";
  pieces.backendModule = (ours / kBackendModule).lexically_normal();
  pieces.dialogModule = (ours / kDialogModule).lexically_normal();
  pieces.extensionDirectory = (ours / "web-extensions").lexically_normal();
  return pieces;
}

std::expected<void, ShellError> check_engine_files(const EnginePieces& pieces) {
  for (const auto& file : kEngineFiles) {
    const std::filesystem::path path = pieces.engineFolder / file.name;
    if (::access(path.c_str(), file.access) != 0) return std::unexpected(error::WebEngineFileMissing{path.string()});
  }
  const std::filesystem::path extension = pieces.extensionDirectory / kExtensionFile;
  if (pieces.extensionDirectory.empty() || ::access(extension.c_str(), R_OK) != 0) {
    return std::unexpected(error::WebExtensionMissing{extension.string()});
  }
  return {};
}

}  // namespace orvelle::shell::gtk
