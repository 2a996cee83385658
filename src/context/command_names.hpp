#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// How pages address commands: the names that the access check and the shell's router both read.
namespace orvelle::context {

// A command of a group is "plugin:" + group + "|" + command ("plugin:window|title"); any other text is
// an application command.
inline constexpr std::string_view kPluginCommandPrefix = "plugin:";
inline constexpr std::string_view kGroupCommandSeparator = "|";

// The group and command by which a page collects the data the shell queued for it under a channel number.
inline constexpr std::string_view kChannelGroup = "__CHANNEL__";
inline constexpr std::string_view kChannelFetch = "fetch";

namespace detail {
template <const std::string_view&... Parts>
struct Joined {
  static constexpr std::array<char, (Parts.size() + ...)> chars = [] {
    std::array<char, (Parts.size() + ...)> out{};
    std::size_t at = 0;
    ((std::ranges::copy(Parts, out.begin() + static_cast<std::ptrdiff_t>(at)), at += Parts.size()), ...);
    return out;
  }();
  static constexpr std::string_view text{chars.data(), chars.size()};
};
}  // namespace detail

// "plugin:__CHANNEL__|fetch"
inline constexpr std::string_view kChannelFetchCommand =
    detail::Joined<kPluginCommandPrefix, kChannelGroup, kGroupCommandSeparator, kChannelFetch>::text;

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
