/*
 * Serves the path group. Every path argument is read as text and rejected if it holds a NUL
 * character. It is then handed to the paths library to resolve a base directory, resolve against
 * the working directory, join, normalize, or split into a directory, a base name and an extension.
 * Base directories and the working directory come from the environment in the group setup. The
 * handlers that need it copy it when they are installed.
 */
#include "shell/core/groups/argument_readers.hpp"
#include "shell/core/groups/group_installers.hpp"

namespace orvelle::shell {
namespace {

using call_args::Read;

// A POSIX path cannot hold a NUL character.
template <class T>
Read<T> without_nul(Read<T> read, std::string_view name) {
  // An earlier read failure is returned unchanged, so a missing argument reports itself instead of
  // a NUL error.
  if (!read) return read;
  const auto holds_nul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  bool found = false;
  if constexpr (std::is_same_v<T, std::string>) {
    found = holds_nul(*read);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    found = *read && holds_nul(**read);
  } else {
    // For a list, any one element holding a NUL fails the whole argument; `found` stays true once
    // it is set.
    for (const auto& text : *read) found = found || holds_nul(text);
  }
  if (found) return std::unexpected("the argument " + std::string{name} + " must not hold a NUL character");
  return read;
}

Read<std::string> path_arg(const nlohmann::json& args) { return without_nul(call_args::text(args, "path"), "path"); }
Read<std::optional<std::string>> optional_path_arg(const nlohmann::json& args) {
  return without_nul(call_args::optional_text(args, "path"), "path");
}
Read<std::vector<std::string>> paths_arg(const nlohmann::json& args) {
  return without_nul(call_args::texts(args, "paths"), "paths");
}

Read<paths::BaseDirectory> directory_arg(const nlohmann::json& args) {
  const auto* value = call_args::field(args, "directory");
  if (!value) return std::unexpected(call_args::missing("directory"));
  std::optional<paths::BaseDirectory> directory;
  // A whole number picks the base directory by number, and a string picks it by name. A value of
  // either form that names no directory is reported with its raw JSON text.
  if (const auto number = call_args::whole_number(*value)) {
    directory = paths::base_directory(*number);
  } else if (value->is_string()) {
    directory = paths::base_directory(value->get<std::string>());
  } else {
    return std::unexpected(call_args::wrong_type("directory", "the number or the name of a base directory"));
  }
  if (!directory) return std::unexpected("there is no base directory " + value->dump());
  return *directory;
}

// Wraps a string as JSON. Because it is a named function, transform can take it directly.
nlohmann::json to_json(std::string text) { return nlohmann::json(std::move(text)); }

// A handler of the one argument "path".
template <class Op>
CommandGroup::Handler on_path(Op op) {
  return [op](const CheckedCall& call) { return path_arg(call.args) | and_then(op); };
}

CommandResult resolve_directory(const paths::Environment& env, paths::BaseDirectory directory,
                                const std::optional<std::string>& relative) {
  // An absolute path is rejected before the base is located, so it can never replace the base
  // directory.
  if (relative && paths::is_absolute(*relative)) {
    return std::unexpected(std::string{"the argument path must be a relative path"});
  }
  return paths::locate(directory, env) | transform([&relative](const std::string& base) {
           // A missing or empty relative path answers the base itself. Otherwise the base, a slash
           // and the relative path are normalized together; for example, base B with "a/../b"
           // yields normalize("B/a/../b").
           if (!relative || relative->empty()) return to_json(base);
           return to_json(paths::normalize(base + "/" + *relative));
         });
}

}  // namespace

void add_path_handlers(CommandGroup& group, const GroupServices& services) {
  const paths::Environment& env = services.setup.paths;
  // env is a reference, so capturing it by name stores a copy of the environment in the handler.
  group.handle("resolve_directory", [env](const CheckedCall& call) {
    return call_args::all(directory_arg(call.args), optional_path_arg(call.args)) |
           and_then(
               call_args::spread([&env](paths::BaseDirectory directory, const std::optional<std::string>& relative) {
                 return resolve_directory(env, directory, relative);
               }));
  });
  group.handle("resolve", [env](const CheckedCall& call) {
    return paths_arg(call.args) | and_then([&env](const std::vector<std::string>& parts) -> CommandResult {
             // A working-directory source that is unset, yields nothing, or yields a relative path
             // fails with the same message.
             const auto start = env.working_directory ? env.working_directory() : std::nullopt;
             if (!start || !paths::is_absolute(*start)) {
               return std::unexpected(std::string{"the working directory is not known"});
             }
             // The answer of paths::resolve is returned as it is, whether success or error.
             return paths::resolve(*start, parts);
           });
  });
  group.handle("join", [](const CheckedCall& call) {
    return paths_arg(call.args) |
           transform([](const std::vector<std::string>& parts) { return to_json(paths::join(parts)); });
  });
  // normalize and is_absolute answer their results directly; dirname and extname pass theirs
  // through to_json.
  group.handle("normalize", on_path([](const std::string& p) -> CommandResult { return paths::normalize(p); }));
  group.handle("dirname", on_path([](const std::string& p) { return paths::dirname(p) | transform(to_json); }));
  group.handle("extname", on_path([](const std::string& p) { return paths::extname(p) | transform(to_json); }));
  group.handle("is_absolute", on_path([](const std::string& p) -> CommandResult { return paths::is_absolute(p); }));
  group.handle("basename", [](const CheckedCall& call) {
    // "ext" is an optional suffix that basename may strip from the path's last part.
    return call_args::all(path_arg(call.args), call_args::optional_text(call.args, "ext")) |
           and_then(call_args::spread([](const std::string& path, const std::optional<std::string>& suffix) {
             return paths::basename(path, suffix) | transform(to_json);
           }));
  });
}

}  // namespace orvelle::shell
