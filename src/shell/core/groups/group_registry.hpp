#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/groups/command_group.hpp"
#include "shell/core/state/base_paths.hpp"
#include "shell/core/state/shell_state.hpp"

namespace orvelle::shell {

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

// The commands of the access manifest's group "core:" + `group` that this shell serves: all but those it
// leaves to other platforms or to nothing. A group of no manifest has none.
std::vector<std::string_view> served_commands(std::string_view group);

// The built-in groups in their registration order ("path", "event", "window", "webview", "app",
// "resources", "image", "menu", then the channel group "__CHANNEL__"), with their handlers. Served commands
// that no handler carries out keep the placeholder answer.
std::vector<CommandGroup> builtin_groups(AppHost& host, ShellState& state, const GroupSetup& setup);

}  // namespace orvelle::shell
