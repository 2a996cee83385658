// The path group with base directories from any environment: normalized paths are fixed points that keep being absolute
// or relative and leave no ".." above the root; resolved and located paths are absolute and normalized; the parts of a
// path are parts of it. The input is the command's name, its JSON arguments, environment lines "NAME=value" up to an
// empty line, and the user-directory list's text.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "fake_host.hpp"
#include "fuzz_support.hpp"
#include "shell/core/groups/group_registry.hpp"

namespace {

using orvelle::fuzz::require;
using namespace orvelle::shell;

bool has_component(std::string_view path, std::string_view wanted) {
  for (std::string_view rest = path; !rest.empty();) {
    if (orvelle::fuzz::take_field(rest, '/') == wanted) return true;
  }
  return false;
}

// Checks one path that should already be in normal form.
void check_normalized(std::string_view path) {
  require(paths::normalize(path) == path, "a normalized path is its own normal form");
  // "." is itself a "." component, so it is held only to being its own normal form.
  if (path == ".") return;
  require(path.find("//") == std::string_view::npos && !has_component(path, "."), "no empty or \".\" parts stay");
  // A relative normal form may keep leading ".." parts, for example "../a", so only absolute paths
  // are held to this.
  if (paths::is_absolute(path)) require(!has_component(path, ".."), "no \"..\" stays above the root");
}

}  // namespace

// Reads the input fields in order: the command, its JSON arguments, the environment lines up to
// the first empty one, and the rest as the user-directory list's text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = orvelle::fuzz::text_of(data, size);
  const std::string command{orvelle::fuzz::take_field(rest)};
  const auto args = nlohmann::json::parse(orvelle::fuzz::take_field(rest), nullptr, false);
  // Arguments that fail to parse are returned as a discarded value rather than thrown, and they
  // end the run with nothing checked.
  if (args.is_discarded()) return 0;
  std::map<std::string, std::string, std::less<>> variables;
  for (std::string_view line = orvelle::fuzz::take_field(rest); !line.empty(); line = orvelle::fuzz::take_field(rest)) {
    const std::string_view name = orvelle::fuzz::take_field(line, '=');
    // A name given twice takes its later value.
    variables.insert_or_assign(std::string{name}, std::string{line});
  }
  const std::string userDirs{rest};

  paths::Environment env;
  env.variable = [&](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  env.read_file = [&](const std::string& path) -> std::optional<std::string> {
    // Only a read ending in "/user-dirs.dirs" gets the fuzzed list; every other file read fails.
    if (!path.ends_with("/user-dirs.dirs")) return std::nullopt;
    return userDirs;
  };
  env.working_directory = [&]() -> std::optional<std::string> {
    // The working directory comes from the PWD line, so it is absent when there is no such line.
    const auto found = variables.find("PWD");
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
  env.program_file = "/opt/orvelle/orvelle-desktop";
  env.identifier = "io.example.app";

  testing::FakeHost host;
  ShellState state{host};
  const auto groups = builtin_groups(host, state, {{"Orvelle Retail", "0.1.0", "io.example.app"}, std::move(env)});
  // The "path" group is found by name and run with the caller labels "main" and "main".
  const auto group = std::ranges::find(groups, std::string_view{"path"}, &CommandGroup::name);
  const auto answer = group->run(CheckedCall{command, args, {"main", "main"}});
  // No answer leaves nothing to check; an error answer is checked only for UTF-8 text.
  if (!answer) return 0;
  if (!*answer) {
    require(orvelle::fuzz::valid_utf8(answer->error()), "an error text is UTF-8");
    return 0;
  }
  // As the backend writes it; a variable or list of the environment need not be UTF-8.
  (void)(*answer)->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Only string results are checked further.
  if (!(*answer)->is_string()) return 0;
  const std::string value = (*answer)->get<std::string>();
  // Points to the "path" argument only when the arguments are an object with a string under
  // "path".
  const auto* path = args.is_object() && args.contains("path") && args["path"].is_string() ? &args["path"] : nullptr;
  if (command == "normalize" || command == "join") {
    // A trailing "/" is dropped first unless the value is the root, so "/a/b/" is checked as
    // "/a/b" while "/" stays "/".
    check_normalized(value.ends_with('/') && value.size() > 1 ? value.substr(0, value.size() - 1) : value);
    if (path) {
      require(paths::is_absolute(value) == paths::is_absolute(path->get<std::string>()),
              "normalizing keeps a path absolute or relative");
    }
  } else if (command == "resolve" || command == "resolve_directory") {
    // Both commands must give an absolute path, and only resolve_directory may end in "/" when the
    // path is not the root.
    require(paths::is_absolute(value) && (value == "/" || !value.ends_with('/') || command == "resolve_directory"),
            "a resolved path is absolute");
    check_normalized(value.ends_with('/') && value.size() > 1 ? value.substr(0, value.size() - 1) : value);
  } else if (command == "dirname" && path) {
    // The directory returned by dirname must be a prefix of the given path.
    require(path->get<std::string>().starts_with(value), "the parent directory begins the path");
  } else if (command == "basename") {
    require(!value.empty() && value.find('/') == std::string::npos, "a file name is one part");
  } else if (command == "extname") {
    // The value may contain no '.' or '/', so the extension comes back without its dot.
    require(!value.empty() && value.find_first_of("./") == std::string::npos, "an extension is what follows a dot");
  }
  return 0;
}
