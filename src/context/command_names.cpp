/*
 * Builds and splits the texts by which pages name group commands; split_plugin_command recovers
 * the group and command that plugin_command joined, whenever the group holds no separator.
 */
#include "context/command_names.hpp"

namespace orvelle::context {

std::string plugin_command(std::string_view group, std::string_view command) {
  std::string text{kPluginCommandPrefix};
  text += group;
  text += kGroupCommandSeparator;
  text += command;
  return text;
}

// The returned views point into `text`, which must outlive them.
std::optional<PluginCommand> split_plugin_command(std::string_view text) {
  if (!text.starts_with(kPluginCommandPrefix)) return std::nullopt;
  const std::string_view key = text.substr(kPluginCommandPrefix.size());
  const auto separator = key.find(kGroupCommandSeparator);
  // With no separator the whole rest is the group, so "plugin:window" gives group "window" and an
  // empty command.
  if (separator == std::string_view::npos) return PluginCommand{key, {}};
  return PluginCommand{key.substr(0, separator), key.substr(separator + kGroupCommandSeparator.size())};
}

}  // namespace orvelle::context
