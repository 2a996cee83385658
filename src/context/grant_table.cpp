/*
 * Builds the table of commands that the shell's own pages may call, from a fixed list of group and
 * command pairs expanded ahead of time. build_grant_table turns each pair into a
 * "plugin:group|command" key through plugin_command. It pairs that key with a single local-origin
 * grant whose only window pattern is compiled from the matching entry of the caller's span. Keys
 * go into the allowed map in list order, and every other part of the table is left empty or off.
 */
#include "context/grant_table.hpp"

#include <array>
#include <utility>

#include "context/command_names.hpp"
#include "context/parse_check.hpp"

namespace orvelle::context {
namespace {

// A pair from which one grant key is built; both views refer to string literals, so the array owns
// no storage.
struct GrantedCommand {
  // The group without its "core:" prefix.
  std::string_view group;
  std::string_view command;
};
// The commands of the nine groups' default sets, in the order of their keys: the expansion of the "core"
// group's default set, written out so that nothing walks the sets at start-up. A change to a default set
// needs the matching change here.
constexpr std::array<GrantedCommand, kGrantCount> kGranted = {{
    {"app", "bundle_type"},
    {"app", "identifier"},
    {"app", "name"},
    {"app", "register_listener"},
    {"app", "remove_listener"},
    {"app", "supports_multiple_windows"},
    {"app", "trevane_version"},
    {"app", "version"},
    {"event", "emit"},
    {"event", "emit_to"},
    {"event", "listen"},
    {"event", "unlisten"},
    {"image", "from_bytes"},
    {"image", "from_path"},
    {"image", "new"},
    {"image", "rgba"},
    {"image", "size"},
    {"menu", "append"},
    {"menu", "create_default"},
    {"menu", "get"},
    {"menu", "insert"},
    {"menu", "is_checked"},
    {"menu", "is_enabled"},
    {"menu", "items"},
    {"menu", "new"},
    {"menu", "popup"},
    {"menu", "prepend"},
    {"menu", "remove"},
    {"menu", "remove_at"},
    {"menu", "set_accelerator"},
    {"menu", "set_as_app_menu"},
    {"menu", "set_as_help_menu_for_nsapp"},
    {"menu", "set_as_window_menu"},
    {"menu", "set_as_windows_menu_for_nsapp"},
    {"menu", "set_checked"},
    {"menu", "set_enabled"},
    {"menu", "set_icon"},
    {"menu", "set_text"},
    {"menu", "text"},
    {"path", "basename"},
    {"path", "dirname"},
    {"path", "extname"},
    {"path", "is_absolute"},
    {"path", "join"},
    {"path", "normalize"},
    {"path", "resolve"},
    {"path", "resolve_directory"},
    {"resources", "close"},
    {"tray", "get_by_id"},
    {"tray", "new"},
    {"tray", "remove_by_id"},
    {"tray", "set_icon"},
    {"tray", "set_icon_as_template"},
    {"tray", "set_icon_with_as_template"},
    {"tray", "set_menu"},
    {"tray", "set_show_menu_on_left_click"},
    {"tray", "set_temp_dir_path"},
    {"tray", "set_title"},
    {"tray", "set_tooltip"},
    {"tray", "set_visible"},
    {"webview", "get_all_webviews"},
    {"webview", "internal_toggle_devtools"},
    {"webview", "webview_position"},
    {"webview", "webview_size"},
    {"window", "activity_name"},
    {"window", "available_monitors"},
    {"window", "current_monitor"},
    {"window", "cursor_position"},
    {"window", "get_all_windows"},
    {"window", "inner_position"},
    {"window", "inner_size"},
    {"window", "internal_toggle_maximize"},
    {"window", "is_always_on_top"},
    {"window", "is_closable"},
    {"window", "is_decorated"},
    {"window", "is_enabled"},
    {"window", "is_focused"},
    {"window", "is_fullscreen"},
    {"window", "is_maximizable"},
    {"window", "is_maximized"},
    {"window", "is_minimizable"},
    {"window", "is_minimized"},
    {"window", "is_resizable"},
    {"window", "is_visible"},
    {"window", "monitor_from_point"},
    {"window", "outer_position"},
    {"window", "outer_size"},
    {"window", "primary_monitor"},
    {"window", "scale_factor"},
    {"window", "scene_identifier"},
    {"window", "theme"},
    {"window", "title"},
}};

}  // namespace

// Pattern i belongs to key i, so the caller's order must follow kGranted's; the span's fixed
// extent rejects a sequence of any other length at compile time.
GrantTable build_grant_table(std::span<const std::string_view, kGrantCount> window_patterns) {
  GrantMap allowed;
  for (std::size_t i = 0; i < kGrantCount; ++i) {
    // For example {"window", "title"} becomes "plugin:window|title".
    std::string key = plugin_command(kGranted[i].group, kGranted[i].command);
    // A pattern that fails to compile ends context creation here, before anything is inserted for
    // this key.
    LabelPattern pattern = parse_checked(LabelPattern::compile(window_patterns[i]));
    // Local origin, empty window and web-view lists, and no scope id; the one window pattern is
    // added next.
    CommandGrant grant{LocalOrigin{}, {}, {}, std::nullopt};
    grant.windowPatterns.push_back(std::move(pattern));
    std::vector<CommandGrant> grants;
    grants.push_back(std::move(grant));
    (void)allowed.insert(std::move(key), std::move(grants));
  }
  // The denied map and both scope maps stay empty and checkAppCommands stays false, so this table
  // governs only plugin commands.
  return GrantTable{std::move(allowed), {}, {}, {}, false};
}

}  // namespace orvelle::context
