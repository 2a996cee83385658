#pragma once

// The installers of the built-in groups' handlers, one file each; the registry pairs them with the groups.

#include "shell/core/groups/group_registry.hpp"

namespace orvelle::shell {

struct GroupServices {
  AppHost& host;
  ShellState& state;
  const GroupSetup& setup;
};

void add_path_handlers(CommandGroup& group, const GroupServices& services);
void add_event_handlers(CommandGroup& group, const GroupServices& services);
void add_window_handlers(CommandGroup& group, const GroupServices& services);
void add_webview_handlers(CommandGroup& group, const GroupServices& services);
void add_app_handlers(CommandGroup& group, const GroupServices& services);
void add_resources_handlers(CommandGroup& group, const GroupServices& services);
void add_image_handlers(CommandGroup& group, const GroupServices& services);
void add_menu_handlers(CommandGroup& group, const GroupServices& services);
void add_channel_handlers(CommandGroup& group, const GroupServices& services);

}  // namespace orvelle::shell
