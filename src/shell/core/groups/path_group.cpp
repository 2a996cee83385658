#include "shell/core/groups/argument_readers.hpp"
#include "shell/core/groups/group_installers.hpp"

namespace orvelle::shell {
namespace {

using call_args::Read;

// A POSIX path cannot hold a NUL character.
template <class T>
Read<T> without_nul(Read<T> read, std::string_view name) {
  if (!read) return read;
  const auto holds_nul = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  bool found = false;
  if constexpr (std::is_same_v<T, std::string>) {
    found = holds_nul(*read);
  } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
    found = *read && holds_nul(**read);
  } else {
    for (const auto& text : *read) found = found || holds_nul(text);
  }
  if (found) return std::unexpected("the argument " + std::string{name} + " must not hold a NUL character");
  return read;
}

Read<std::string> path_arg(const nlohmann::json& args) { return without_nul(call_args::text(args, "path"), "path"); }
Read<std::vector<std::string>> paths_arg(const nlohmann::json& args) {
  return without_nul(call_args::texts(args, "paths"), "paths");
}

Read<paths::BaseDirectory> directory_arg(const nlohmann::json& args) {
  const auto* value = call_args::field(args, "directory");
  if (!value) return std::unexpected(call_args::missing("directory"));
  std::optional<paths::BaseDirectory> directory;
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

// Turns a text result, or its error, into the command's answer.
CommandResult answer(std::expected<std::string, std::string> result) {
  if (!result) return std::unexpected(std::move(result.error()));
  return nlohmann::json(std::move(*result));
}

// A handler of the one argument "path".
template <class Op>
CommandGroup::Handler on_path(Op op) {
  return [op](const CommandCall& call) -> CommandResult {
    auto path = path_arg(call.args);
    if (!path) return std::unexpected(std::move(path.error()));
    return op(*path);
  };
}

}  // namespace

void add_path_handlers(CommandGroup& group, paths::Environment env) {
  group.handle("resolve_directory", [env](const CommandCall& call) -> CommandResult {
    const auto directory = directory_arg(call.args);
    if (!directory) return std::unexpected(directory.error());
    const auto relative = without_nul(call_args::optional_text(call.args, "path"), "path");
    if (!relative) return std::unexpected(relative.error());
    if (*relative && paths::is_absolute(**relative)) {
      return std::unexpected(std::string{"the argument path must be a relative path"});
    }
    auto base = paths::locate(*directory, env);
    if (!base || !*relative || (*relative)->empty()) return answer(std::move(base));
    return nlohmann::json(paths::normalize(*base + "/" + **relative));
  });
  group.handle("resolve", [env](const CommandCall& call) -> CommandResult {
    const auto parts = paths_arg(call.args);
    if (!parts) return std::unexpected(parts.error());
    const auto start = env.working_directory ? env.working_directory() : std::nullopt;
    if (!start || !paths::is_absolute(*start)) {
      return std::unexpected(std::string{"the working directory is not known"});
    }
    return nlohmann::json(paths::resolve(*start, *parts));
  });
  group.handle("join", [](const CommandCall& call) -> CommandResult {
    const auto parts = paths_arg(call.args);
    if (!parts) return std::unexpected(parts.error());
    return nlohmann::json(paths::join(*parts));
  });
  group.handle("normalize", on_path([](const std::string& p) -> CommandResult { return paths::normalize(p); }));
  group.handle("dirname", on_path([](const std::string& p) { return answer(paths::dirname(p)); }));
  group.handle("extname", on_path([](const std::string& p) { return answer(paths::extname(p)); }));
  group.handle("is_absolute", on_path([](const std::string& p) -> CommandResult { return paths::is_absolute(p); }));
  group.handle("basename", [](const CommandCall& call) -> CommandResult {
    const auto path = path_arg(call.args);
    if (!path) return std::unexpected(path.error());
    const auto suffix = call_args::optional_text(call.args, "ext");
    if (!suffix) return std::unexpected(suffix.error());
    return answer(paths::basename(*path, *suffix));
  });
}

}  // namespace orvelle::shell
