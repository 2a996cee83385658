/*
 * Registers the single "close" command, which reads a numeric "rid" argument, closes that resource
 * for the calling web view, and answers null, or a not-found error when the close fails.
 */
#include "shell/core/groups/argument_readers.hpp"
#include "shell/core/groups/group_installers.hpp"

namespace orvelle::shell {

void add_resources_handlers(CommandGroup& group, const GroupServices& services) {
  Resources& resources = services.state.resources;
  group.handle("close", [&resources](const CheckedCall& call) {
    return call_args::number(call.args, "rid") | and_then([&](ResourceId rid) -> CommandResult {
             if (!resources.close(call.caller.webviewLabel, rid)) return std::unexpected(resource_not_found(rid));
             return nullptr;
           });
  });
}

}  // namespace orvelle::shell
