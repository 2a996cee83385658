/*
 * Handles POSIX paths purely as text and places the XDG folders. normalize underlies join, resolve
 * and every located folder. locate reads the environment only through the Environment callbacks,
 * so a caller can supply its own; system_environment wires them to getenv, file reads and the
 * working directory. Each folder comes from a variable, a fallback under HOME or the
 * user-directory list, and the application's folders nest the identifier inside a located folder.
 * Failures travel as error texts through under and app_folder.
 */
#include "shell/core/state/base_paths.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace orvelle::shell::paths {
namespace {

// Wraps a path for error messages, which then read like "the path "a" has no parent directory".
std::string quoted(std::string_view path) { return "the path \"" + std::string{path} + "\""; }

// The path without trailing slashes; a path of slashes alone keeps one.
std::string_view trim_trailing(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

// Entries must stay in the enum's order, starting at Home = 1, because name_of and
// base_directory(number) index this array by the enum value minus one.
constexpr std::array<BaseDirectoryName, 23> kNames{{
    {BaseDirectory::Home, "home"},
    {BaseDirectory::Cache, "cache"},
    {BaseDirectory::Config, "config"},
    {BaseDirectory::Data, "data"},
    {BaseDirectory::LocalData, "localData"},
    {BaseDirectory::State, "state"},
    {BaseDirectory::Runtime, "runtime"},
    {BaseDirectory::Temp, "temp"},
    {BaseDirectory::Desktop, "desktop"},
    {BaseDirectory::Document, "document"},
    {BaseDirectory::Download, "download"},
    {BaseDirectory::Music, "music"},
    {BaseDirectory::Picture, "picture"},
    {BaseDirectory::Public, "public"},
    {BaseDirectory::Template, "template"},
    {BaseDirectory::Video, "video"},
    {BaseDirectory::Font, "font"},
    {BaseDirectory::Executable, "executable"},
    {BaseDirectory::AppCache, "appCache"},
    {BaseDirectory::AppConfig, "appConfig"},
    {BaseDirectory::AppData, "appData"},
    {BaseDirectory::AppLocalData, "appLocalData"},
    {BaseDirectory::AppLog, "appLog"},
}};

std::string_view name_of(BaseDirectory directory) {
  // Picture has the value 13 and so reads kNames[12], whose name is "picture".
  return kNames[static_cast<std::size_t>(directory) - 1].name;
}

using Located = std::expected<std::string, std::string>;

// A variable that names an absolute path; the conventions say to ignore a relative or empty one.
std::optional<std::string> absolute_variable(const Environment& env, std::string_view name) {
  // An Environment without a variable callback behaves as if no variable were set.
  auto value = env.variable ? env.variable(name) : std::nullopt;
  if (!value || !is_absolute(*value)) return std::nullopt;
  return value;
}

Located under(const Located& base, std::string_view part) {
  // An error in the base passes through unchanged, so the first failure in a chain is the one
  // reported.
  if (!base) return base;
  return normalize(*base + "/" + std::string{part});
}

Located home(const Environment& env) {
  // A relative or empty HOME counts as unset.
  if (auto value = absolute_variable(env, "HOME")) return normalize(*value);
  return std::unexpected(std::string{"the home directory is not known: HOME is not set"});
}

Located xdg_home(const Environment& env, std::string_view variable, std::string_view fallback) {
  if (auto value = absolute_variable(env, variable)) return normalize(*value);
  // With XDG_CACHE_HOME unset and HOME "/home/u", this gives "/home/u/.cache" for the cache.
  return under(home(env), fallback);
}

// The entry of the user-directory list ("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"") for `key`.
std::optional<std::string> user_directory(const Environment& env, std::string_view key) {
  // The list is read from "user-dirs.dirs" in the config folder, so its place follows
  // XDG_CONFIG_HOME. Without a known home nothing is read, even when the config folder is known,
  // since "$HOME" values could not be expanded.
  const auto config = xdg_home(env, "XDG_CONFIG_HOME", ".config");
  const auto homeDir = home(env);
  if (!config || !homeDir || !env.read_file) return std::nullopt;
  const auto text = env.read_file(*config + "/user-dirs.dirs");
  if (!text) return std::nullopt;
  const std::string prefix = "XDG_" + std::string{key} + "_DIR=\"";
  std::istringstream lines{*text};
  std::optional<std::string> found;
  for (std::string line; std::getline(lines, line);) {
    const auto start = line.find_first_not_of(" \t");
    // Leading spaces and tabs are skipped; comment lines and lines for other keys fail the prefix
    // match.
    if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
    const auto valueStart = start + prefix.size();
    const auto valueEnd = line.find('"', valueStart);
    // A value without a closing quote is skipped.
    if (valueEnd == std::string::npos) continue;
    const std::string_view value{line.data() + valueStart, valueEnd - valueStart};
    // "$HOME/Music" becomes the home path plus "/Music", and a bare "$HOME" becomes the home path
    // itself; "$HOMEX" and relative values are ignored. When a key appears more than once, the
    // last usable line wins, because found is overwritten.
    if (value == "$HOME" || value.starts_with("$HOME/")) {
      found = normalize(*homeDir + std::string{value.substr(5)});
    } else if (is_absolute(value)) {
      found = normalize(value);
    }
  }
  return found;
}

// The user directories and their keys in the user-directory list.
struct UserDirectoryKey {
  BaseDirectory directory;
  std::string_view key;
};
constexpr std::array<UserDirectoryKey, 8> kUserDirectoryKeys{{
    {BaseDirectory::Desktop, "DESKTOP"},
    {BaseDirectory::Document, "DOCUMENTS"},
    {BaseDirectory::Download, "DOWNLOAD"},
    {BaseDirectory::Music, "MUSIC"},
    {BaseDirectory::Picture, "PICTURES"},
    {BaseDirectory::Public, "PUBLICSHARE"},
    {BaseDirectory::Template, "TEMPLATES"},
    {BaseDirectory::Video, "VIDEOS"},
}};

Located user_folder(const Environment& env, BaseDirectory directory) {
  // locate calls this only for the eight folders listed in kUserDirectoryKeys, so the lookup finds
  // an entry.
  const auto key = std::ranges::find(kUserDirectoryKeys, directory, &UserDirectoryKey::directory)->key;
  if (auto found = user_directory(env, key)) return *found;
  // Desktop alone falls back to HOME/Desktop; any other user folder the list lacks is an error.
  if (directory == BaseDirectory::Desktop) return under(home(env), "Desktop");
  return std::unexpected("the " + std::string{name_of(directory)} + " directory is not set up for this user");
}

Located app_folder(const Located& base, const Environment& env) {
  // An empty identifier is an error, so an app folder never collapses onto the shared base folder.
  if (env.identifier.empty()) return std::unexpected(std::string{"the application identifier is not known"});
  return under(base, env.identifier);
}

}  // namespace

bool is_absolute(std::string_view path) { return path.starts_with('/'); }

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = is_absolute(path);
  const bool trailing = path.ends_with('/');
  std::vector<std::string_view> parts;
  // The loop runs until `at` passes the end, so the text after the last '/' is read as a part. A
  // trailing '/' yields an empty last part, which is skipped.
  for (std::size_t at = 0; at <= path.size();) {
    const auto end = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    // ".." removes the part before it. With nothing to remove, a relative path keeps it, so
    // "a/../../b" gives "../b". An absolute path drops it, so "/../x" gives "/x".
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  // "/a/.." gives "/", "./" gives "./", and "a/.." gives ".".
  if (parts.empty()) return absolute ? "/" : (trailing ? "./" : ".");
  std::string out;
  for (const auto part : parts) {
    if (absolute || !out.empty()) out += '/';
    out += part;
  }
  if (trailing) out += '/';
  return out;
}

// Empty parts are skipped, and an absolute part does not restart the path: {"a", "", "/b"} gives
// "a//b", which normalizes to "a/b".
std::string join(std::span<const std::string> parts) {
  std::string joined;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(std::string_view start, std::span<const std::string> parts) {
  std::string current{start};
  for (const auto& part : parts) {
    if (part.empty()) continue;
    // Each absolute part replaces what came before. Start "/a" with {"b", "/c", "d/"} goes through
    // "/a/b", "/c" and "/c/d/", and ends as "/c/d" once the trailing '/' is removed.
    current = is_absolute(part) ? part : current + "/" + part;
  }
  std::string out = normalize(current);
  // The size check keeps the root "/" whole.
  if (out.size() > 1 && out.ends_with('/')) out.pop_back();
  return out;
}

std::expected<std::string, std::string> dirname(std::string_view path) {
  const auto trimmed = trim_trailing(path);
  const auto slash = trimmed.rfind('/');
  // "a" has no '/', and "" or "/" have nothing to leave, so each of these is an error; "/a" has
  // its parent at the root.
  if (trimmed.empty() || trimmed == "/" || slash == std::string_view::npos) {
    return std::unexpected(quoted(path) + " has no parent directory");
  }
  // "/a/b/" trims to "/a/b" and gives "/a". "a//b" gives "a" once the head's slashes are trimmed.
  // "/a" leaves an empty head, which stands for "/".
  const auto head = trim_trailing(trimmed.substr(0, slash));
  return head.empty() ? std::string{"/"} : std::string{head};
}

std::expected<std::string, std::string> basename(std::string_view path, std::optional<std::string_view> suffix) {
  const auto trimmed = trim_trailing(path);
  if (trimmed.empty() || trimmed == "/") return std::unexpected(quoted(path) + " has no file name");
  // Without any '/', rfind gives npos and npos + 1 wraps to 0, so the whole text is the name.
  std::string_view name = trimmed.substr(trimmed.rfind('/') + 1);
  // The suffix goes only when the name is longer than it: ("x.txt", ".txt") gives "x", but
  // (".txt", ".txt") stays ".txt".
  if (suffix && !suffix->empty() && name.size() > suffix->size() && name.ends_with(*suffix)) {
    name.remove_suffix(suffix->size());
  }
  return std::string{name};
}

std::expected<std::string, std::string> extname(std::string_view path) {
  const auto name = basename(path, std::nullopt);
  const auto dot = name ? name->rfind('.') : std::string::npos;
  // A leading dot (".bashrc") or a trailing one ("a.") gives no extension, and "a.tar.gz" gives
  // "gz". A failed basename leaves dot as npos, so name is dereferenced only when it holds a
  // value.
  if (dot == std::string::npos || dot == 0 || dot + 1 == name->size()) {
    return std::unexpected(quoted(path) + " has no extension");
  }
  return name->substr(dot + 1);
}

std::span<const BaseDirectoryName> base_directory_names() { return kNames; }

std::optional<BaseDirectory> base_directory(std::string_view name) {
  for (const auto& entry : kNames) {
    if (entry.name == name) return entry.directory;
  }
  return std::nullopt;
}

std::optional<BaseDirectory> base_directory(std::uint64_t number) {
  // Valid numbers run from 1 to 23, the enum's range; 0 and anything above give nothing.
  if (number < 1 || number > kNames.size()) return std::nullopt;
  return kNames[number - 1].directory;
}

Environment system_environment(std::string identifier, std::optional<std::string> programFile) {
  Environment env;
  env.variable = [](std::string_view name) -> std::optional<std::string> {
    // getenv's pointer is copied into a string at once, so the result does not depend on later
    // changes to the environment.
    const char* value = std::getenv(std::string{name}.c_str());
    if (!value) return std::nullopt;
    return std::string{value};
  };
  env.read_file = [](const std::string& path) -> std::optional<std::string> {
    // The whole file is read in binary; a file that cannot be opened gives nothing.
    std::ifstream file{path, std::ios::binary};
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return std::move(text).str();
  };
  env.working_directory = []() -> std::optional<std::string> {
    std::error_code failed;
    // The error_code overload reports failure here instead of throwing, and a failure gives
    // nothing.
    auto current = std::filesystem::current_path(failed);
    if (failed) return std::nullopt;
    return current.string();
  };
  env.program_file = std::move(programFile);
  env.identifier = std::move(identifier);
  return env;
}

std::expected<std::string, std::string> locate(BaseDirectory directory, const Environment& env) {
  switch (directory) {
    case BaseDirectory::Home:
      return home(env);
    case BaseDirectory::Cache:
      return xdg_home(env, "XDG_CACHE_HOME", ".cache");
    case BaseDirectory::Config:
      return xdg_home(env, "XDG_CONFIG_HOME", ".config");
    case BaseDirectory::Data:
    // Data and LocalData resolve to the same folder.
    case BaseDirectory::LocalData:
      return xdg_home(env, "XDG_DATA_HOME", ".local/share");
    case BaseDirectory::State:
      return xdg_home(env, "XDG_STATE_HOME", ".local/state");
    case BaseDirectory::Runtime:
      if (auto value = absolute_variable(env, "XDG_RUNTIME_DIR")) return normalize(*value);
      return std::unexpected(std::string{"the runtime directory is not known: XDG_RUNTIME_DIR is not set"});
    case BaseDirectory::Temp:
      // TMPDIR is used when it is absolute, and "/tmp" otherwise.
      return normalize(absolute_variable(env, "TMPDIR").value_or("/tmp"));
    case BaseDirectory::Desktop:
    case BaseDirectory::Document:
    case BaseDirectory::Download:
    case BaseDirectory::Music:
    case BaseDirectory::Picture:
    case BaseDirectory::Public:
    case BaseDirectory::Template:
    case BaseDirectory::Video:
      return user_folder(env, directory);
    case BaseDirectory::Font:
      // Fonts live in the data folder, by default "/home/u/.local/share/fonts".
      return under(xdg_home(env, "XDG_DATA_HOME", ".local/share"), "fonts");
    case BaseDirectory::Executable: {
      // A relative program file gives no folder, because the working directory is not consulted
      // here.
      if (!env.program_file || !is_absolute(*env.program_file)) {
        return std::unexpected(std::string{"the executable directory is not known"});
      }
      return dirname(*env.program_file);
    }
    case BaseDirectory::AppCache:
      // Each app folder appends the identifier: with identifier "demo", AppCache is
      // "/home/u/.cache/demo" by default.
      return app_folder(locate(BaseDirectory::Cache, env), env);
    case BaseDirectory::AppConfig:
      return app_folder(locate(BaseDirectory::Config, env), env);
    case BaseDirectory::AppData:
      return app_folder(locate(BaseDirectory::Data, env), env);
    case BaseDirectory::AppLocalData:
      return app_folder(locate(BaseDirectory::LocalData, env), env);
    case BaseDirectory::AppLog:
      // AppLog is the state folder's app folder plus "logs", for example
      // "/home/u/.local/state/demo/logs".
      return under(app_folder(locate(BaseDirectory::State, env), env), "logs");
  }
  // Reached only for a value outside the enum's named members.
  return std::unexpected(std::string{"unknown base directory"});
}

}  // namespace orvelle::shell::paths
