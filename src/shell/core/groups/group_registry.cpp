/*
 * Builds the built-in command groups and decides which commands each group serves. A group's
 * commands come from the access manifest's group of the same name with the "core:" prefix, minus a
 * fixed list of commands this shell does not serve. The channel group skips the manifest and
 * serves only its fetch command. Each group is made with its served commands and then passed to
 * its installer, which adds the handlers.
 */
#include "shell/core/groups/group_registry.hpp"

#include <algorithm>

#include "context/access_manifest.hpp"
#include "context/permission_groups.hpp"
#include "shell/core/groups/group_installers.hpp"

namespace orvelle::shell {
namespace {

// The manifest's commands that this shell does not serve: a page that calls one is told it is not found.
constexpr std::string_view kNotServed[] = {
    "register_listener",
    "remove_listener",           // of "core:app"
    "internal_toggle_devtools",  // of "core:webview"
    "activity_name",
    "scene_identifier",
    "set_badge_label",  // of "core:window"
};

struct GroupEntry {
  std::string_view name;
  void (*install)(CommandGroup&, const GroupServices&);
};
// In registration order.
constexpr GroupEntry kGroups[] = {
    {"path", add_path_handlers},       {"event", add_event_handlers}, {"window", add_window_handlers},
    {"webview", add_webview_handlers}, {"app", add_app_handlers},     {"resources", add_resources_handlers},
    {"image", add_image_handlers},     {"menu", add_menu_handlers},   {context::kChannelGroup, add_channel_handlers},
};

}  // namespace

std::vector<std::string_view> served_commands(std::string_view group) {
  if (group == context::kChannelGroup) return {context::kChannelFetch};
  std::vector<std::string_view> served;
  // kNotServed is checked as one flat list for every group, so a name in it is dropped from
  // whichever group holds it, not only from the group its comment names.
  for (const auto command : context::group_commands(std::string{context::kGroupPrefix} + std::string{group})) {
    if (std::ranges::find(kNotServed, command) == std::end(kNotServed)) served.push_back(command);
  }
  return served;
}

std::vector<CommandGroup> builtin_groups(AppHost& host, ShellState& state, const GroupSetup& setup) {
  const GroupServices services{host, state, setup};
  std::vector<CommandGroup> groups;
  // Reserving the exact count keeps the vector from reallocating while the groups are added one by
  // one.
  groups.reserve(std::size(kGroups));
  for (const auto& entry : kGroups)
    entry.install(groups.emplace_back(entry.name, served_commands(entry.name)), services);
  return groups;
}

}  // namespace orvelle::shell
