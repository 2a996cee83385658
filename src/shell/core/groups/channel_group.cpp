/*
 * Registers the channel fetch command, which reads a channel number from the arguments and takes
 * the data queued under it for the calling web view out of the shared channel store.
 */
#include <limits>

#include "context/command_names.hpp"
#include "shell/core/groups/argument_readers.hpp"
#include "shell/core/groups/group_installers.hpp"

namespace orvelle::shell {

void add_channel_handlers(CommandGroup& group, const GroupServices& services) {
  ChannelStore& channels = services.state.channels;
  group.handle(context::kChannelFetch, [&channels](const CheckedCall& call) -> CommandResult {
    const auto* given = call_args::field(call.args, "channel");
    const auto number = given ? call_args::whole_number(*given) : std::nullopt;
    // Absent, null, negative and non-integer values, and numbers above 4294967295, all get this
    // one error.
    if (!number || *number > std::numeric_limits<ChannelStore::Channel>::max()) {
      return std::unexpected(std::string{"the argument channel must be a channel number"});
    }
    const auto channel = static_cast<ChannelStore::Channel>(*number);
    // The key is the caller's own web view label, so another view's data is never found; the fetch
    // also removes the entry, so a second fetch of the same channel fails.
    auto data = channels.fetch(std::string{call.caller.webviewLabel}, channel);
    if (!data) return std::unexpected("channel " + std::to_string(channel) + " has no data for this web view");
    return std::move(*data);
  });
}

}  // namespace orvelle::shell
