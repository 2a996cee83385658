#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// POSIX path texts, handled as texts: nothing here looks at the file system.
namespace orvelle::shell::paths {

bool is_absolute(std::string_view path);
// Drops "." and empty parts and folds ".." into the part before it (at the root it goes); an empty path is
// ".", and a trailing "/" stays.
std::string normalize(std::string_view path);
// The non-empty parts joined by "/", normalized; "." when there are none.
std::string join(std::span<const std::string> parts);
// `parts` applied in turn to `start`, each absolute one starting over: an absolute path, normalized,
// without a trailing "/".
std::string resolve(std::string_view start, std::span<const std::string> parts);
// The path without its last part; an error when it has none to leave.
std::expected<std::string, std::string> dirname(std::string_view path);
// The last part, without `suffix` when it ends with it and is longer; an error when there is none.
std::expected<std::string, std::string> basename(std::string_view path, std::optional<std::string_view> suffix);
// What follows the last "." of the last part, when that "." neither starts nor ends it.
std::expected<std::string, std::string> extname(std::string_view path);

// The user's and the application's folders, as the XDG base-directory and user-directory conventions
// place them.
enum class BaseDirectory : std::uint8_t {
  Home = 1,
  Cache,
  Config,
  Data,
  LocalData,
  State,
  Runtime,
  Temp,
  Desktop,
  Document,
  Download,
  Music,
  Picture,
  Public,
  Template,
  Video,
  Font,
  Executable,
  AppCache,
  AppConfig,
  AppData,
  AppLocalData,
  AppLog,
};

struct BaseDirectoryName {
  BaseDirectory directory;
  std::string_view name;
};
// Every base directory with its name, in number order.
std::span<const BaseDirectoryName> base_directory_names();
std::optional<BaseDirectory> base_directory(std::string_view name);
std::optional<BaseDirectory> base_directory(std::uint64_t number);

// Where the folders are read from.
struct Environment {
  std::function<std::optional<std::string>(std::string_view name)> variable;
  // The text of a file, for the user-directory list; nothing when it cannot be read.
  std::function<std::optional<std::string>(const std::string& path)> read_file;
  std::function<std::optional<std::string>()> working_directory;
  std::optional<std::string> program_file;
  // Names the application's own folders.
  std::string identifier;
};
// The process's own environment, files and working directory.
Environment system_environment(std::string identifier, std::optional<std::string> programFile);

// The folder's absolute path, or why it is not known.
std::expected<std::string, std::string> locate(BaseDirectory directory, const Environment& environment);

}  // namespace orvelle::shell::paths
