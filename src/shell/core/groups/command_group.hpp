#pragma once

#include <functional>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/bridge/call_records.hpp"

namespace orvelle::shell {

// One of the shell's command groups, addressed by "plugin:" + name + "|" + command.
class CommandGroup {
 public:
  using Handler = std::function<CommandResult(const CheckedCall&)>;

  // `commands` is the list the group serves; each answers the placeholder until it gets a handler. The name
  // and the commands are views of texts that outlive the group, such as the manifest's lists.
  CommandGroup(std::string_view name, std::vector<std::string_view> commands);

  std::string_view name() const noexcept { return name_; }
  std::vector<std::string_view> commands() const;
  bool serves(std::string_view command) const;
  // Gives a served command its handler. A command that the group does not serve is a fatal failure, so a
  // misspelt name cannot leave its command answering the placeholder.
  void handle(std::string_view command, Handler handler, std::source_location where = std::source_location::current());
  // The answer of a served command; nothing when the group does not serve it.
  std::optional<CommandResult> run(const CheckedCall& call) const;

 private:
  struct Entry {
    std::string_view command;
    Handler handler;
  };
  std::string_view name_;
  std::vector<Entry> entries_;
};

// "Command " + command + " not found"
std::string command_not_found(std::string_view command);
// "plugin " + group + " not found"
std::string plugin_not_found(std::string_view group);

}  // namespace orvelle::shell
