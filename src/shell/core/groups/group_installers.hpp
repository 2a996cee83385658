#pragma once

// The handlers of the groups that keep state or need more than the host; each file adds one group's.

#include "shell/core/groups/command_group.hpp"

namespace orvelle::shell {

void add_path_handlers(CommandGroup& group, paths::Environment environment);
void add_event_handlers(CommandGroup& group, EventHub& events);
void add_resources_handlers(CommandGroup& group, Resources& resources);
void add_image_handlers(CommandGroup& group, Resources& resources);
void add_menu_handlers(CommandGroup& group, AppHost& host, Resources& resources, const AppIdentity& identity);

// The image that `rid` names in the caller's web view.
std::expected<std::shared_ptr<const Image>, std::string> caller_image(const Resources& resources,
                                                                      const Caller& caller, ResourceId rid);

}  // namespace orvelle::shell
