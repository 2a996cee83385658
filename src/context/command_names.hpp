#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/joined_text.hpp"

// How pages address commands: the names that the access check and the shell's router both read.
namespace orvelle::context {

// A command of a group is "plugin:" + group + "|" + command ("plugin:window|title"); any other text is
// an application command.
inline constexpr std::string_view kPluginCommandPrefix = "plugin:";
inline constexpr std::string_view kGroupCommandSeparator = "|";
// The access manifest names the group of "plugin:window|..." "core:window".
inline constexpr std::string_view kGroupPrefix = "core:";

// The group and command by which a page collects the data the shell queued for it under a channel number.
inline constexpr std::string_view kChannelGroup = "__CHANNEL__";
inline constexpr std::string_view kChannelFetch = "fetch";

// "plugin:__CHANNEL__|fetch"
inline constexpr std::string_view kChannelFetchCommand =
    platform::joined_text<kPluginCommandPrefix, kChannelGroup, kGroupCommandSeparator, kChannelFetch>;

// "plugin:" + group + "|" + command.
std::string plugin_command(std::string_view group, std::string_view command);

struct PluginCommand {
  std::string_view group;
  // Empty when the text names no command after the group.
  std::string_view command;
};
// The group and command of a "plugin:" text; nothing for an application command.
std::optional<PluginCommand> split_plugin_command(std::string_view text);

}  // namespace orvelle::context
