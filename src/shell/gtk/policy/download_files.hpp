#pragma once

// The files of a download on disk: the temporary file that the engine writes, and the complete download
// put in its place. No GTK: the file system alone.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace orvelle::shell::gtk {

// A new, empty file beside `target`, created here so that no file that was there is ever written; the
// mode is what the user's mask leaves of a regular file's. Its error is the system's reason.
std::expected<std::filesystem::path, std::string> create_temporary(const std::filesystem::path& target);

// The file system calls that placing a download makes, each 0 or an errno value; the system's by default.
struct PlacingCalls {
  // rename() that refuses an existing destination (RENAME_NOREPLACE).
  std::function<int(const std::filesystem::path&, const std::filesystem::path&)> rename_no_replace;
  std::function<int(const std::filesystem::path&, const std::filesystem::path&)> link;
  std::function<int(const std::filesystem::path&)> unlink;
  std::function<int(const std::filesystem::path&, const std::filesystem::path&)> rename;
  // Whether a file, folder or link of that name exists.
  std::function<bool(const std::filesystem::path&)> exists;
};
PlacingCalls system_placing_calls();

// Puts the complete download, `temporary`, in its place: at `target` over what is there when the user
// agreed to replace it; else at `target` only while no file has that name, or under the first free name
// beside it ("name (1).ext" and on). Where neither the rename nor a link can refuse a taken name, the name
// is checked first. It never deletes the download: on failure it is still at `temporary`, and the error is
// the system's reason. The result is where the download is.
std::expected<std::filesystem::path, std::string> place_download(const std::filesystem::path& temporary,
                                                                 const std::filesystem::path& target, bool replace,
                                                                 const PlacingCalls& calls = system_placing_calls());

}  // namespace orvelle::shell::gtk
