#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/core/state/host_interface.hpp"
#include "shell/core/state/base_paths.hpp"

namespace orvelle::shell {

// A command's answer: the JSON value that resolves the page's promise, or the error text that rejects it.
using CommandResult = std::expected<nlohmann::json, std::string>;

// Who is calling: the window and the web view that hold the sending page.
struct Caller {
  std::string_view windowLabel;
  std::string_view webviewLabel;
};

struct CommandCall {
  std::string_view command;
  const nlohmann::json& args;
  Caller caller;
};

// One of the shell's command groups, addressed by "plugin:" + name + "|" + command.
class CommandGroup {
 public:
  using Handler = std::function<CommandResult(const CommandCall&)>;

  // `commands` is the list the group serves; a command without a handler answers that it is not
  // implemented yet.
  CommandGroup(std::string name, std::span<const std::string_view> commands);

  const std::string& name() const noexcept { return name_; }
  bool serves(std::string_view command) const;
  void handle(std::string_view command, Handler handler);
  // Runs a served command.
  CommandResult run(const CommandCall& call) const;

 private:
  struct Entry {
    std::string_view command;
    Handler handler;
  };
  std::string name_;
  std::vector<Entry> entries_;
};

// What the app group reports about the application.
struct AppIdentity {
  std::string name;
  std::string version;
  std::string identifier;
  // The About entry of the default menu names the publisher as its one author, and the copyright, when there
  // are such texts.
  std::optional<std::string> publisher{};
  std::optional<std::string> copyright{};
};

// What the groups are built with besides the running app.
struct GroupSetup {
  AppIdentity identity;
  // Where the path group finds the base directories.
  paths::Environment paths;
};

// The version of this shell layer, as "plugin:app|trevane_version" reports it.
inline constexpr std::string_view kShellVersion = "0.1.0";

// The commands that each built-in group serves, in the groups' registration order.
struct GroupCommands {
  std::string_view name;
  std::span<const std::string_view> commands;
};
std::span<const GroupCommands> builtin_group_commands();

// The channel group's name and command: "plugin:__CHANNEL__|fetch".
inline constexpr std::string_view kChannelGroup = "__CHANNEL__";
inline constexpr std::string_view kChannelFetch = "fetch";

// The built-in groups in their registration order ("path", "event", "window", "webview", "app",
// "resources", "image", "menu"), then the channel group, with their handlers. Commands that no grant can
// reach keep the placeholder answer.
std::vector<CommandGroup> builtin_groups(AppHost& host, ShellState& state, GroupSetup setup);

}  // namespace orvelle::shell
