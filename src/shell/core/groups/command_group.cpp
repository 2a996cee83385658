#include "shell/core/groups/command_group.hpp"

#include "shell/core/groups/group_installers.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace orvelle::shell {
namespace {

using namespace std::string_view_literals;

constexpr std::array kPathCommands{"basename"sv, "dirname"sv, "extname"sv, "is_absolute"sv,
                                   "join"sv,     "normalize"sv, "resolve"sv, "resolve_directory"sv};
constexpr std::array kEventCommands{"emit"sv, "emit_to"sv, "listen"sv, "unlisten"sv};
// Every window command but "activity_name", "scene_identifier" and "set_badge_label".
constexpr std::array kWindowCommands{
    "available_monitors"sv, "center"sv, "close"sv, "create"sv, "current_monitor"sv, "cursor_position"sv,
    "destroy"sv, "get_all_windows"sv, "hide"sv, "inner_position"sv, "inner_size"sv,
    "internal_toggle_maximize"sv, "is_always_on_top"sv, "is_closable"sv, "is_decorated"sv, "is_enabled"sv,
    "is_focused"sv, "is_fullscreen"sv, "is_maximizable"sv, "is_maximized"sv, "is_minimizable"sv,
    "is_minimized"sv, "is_resizable"sv, "is_visible"sv, "maximize"sv, "minimize"sv, "monitor_from_point"sv,
    "outer_position"sv, "outer_size"sv, "primary_monitor"sv, "request_user_attention"sv, "scale_factor"sv,
    "set_always_on_bottom"sv, "set_always_on_top"sv, "set_background_color"sv, "set_badge_count"sv,
    "set_closable"sv, "set_content_protected"sv, "set_cursor_grab"sv, "set_cursor_icon"sv,
    "set_cursor_position"sv, "set_cursor_visible"sv, "set_decorations"sv, "set_effects"sv, "set_enabled"sv,
    "set_focus"sv, "set_focusable"sv, "set_fullscreen"sv, "set_icon"sv, "set_ignore_cursor_events"sv,
    "set_max_size"sv, "set_maximizable"sv, "set_min_size"sv, "set_minimizable"sv, "set_overlay_icon"sv,
    "set_position"sv, "set_progress_bar"sv, "set_resizable"sv, "set_shadow"sv, "set_simple_fullscreen"sv,
    "set_size"sv, "set_size_constraints"sv, "set_skip_taskbar"sv, "set_theme"sv, "set_title"sv,
    "set_title_bar_style"sv, "set_visible_on_all_workspaces"sv, "show"sv, "start_dragging"sv,
    "start_resize_dragging"sv, "theme"sv, "title"sv, "toggle_maximize"sv, "unmaximize"sv, "unminimize"sv};
static_assert(kWindowCommands.size() == 75);
// Every web-view command but "internal_toggle_devtools".
constexpr std::array kWebviewCommands{
    "clear_all_browsing_data"sv, "create_webview"sv, "create_webview_window"sv, "get_all_webviews"sv,
    "print"sv, "reparent"sv, "set_webview_auto_resize"sv, "set_webview_background_color"sv,
    "set_webview_focus"sv, "set_webview_position"sv, "set_webview_size"sv, "set_webview_zoom"sv,
    "webview_close"sv, "webview_hide"sv, "webview_position"sv, "webview_show"sv, "webview_size"sv};
static_assert(kWebviewCommands.size() == 17);
// Every app command but "register_listener" and "remove_listener".
constexpr std::array kAppCommands{"app_hide"sv, "app_show"sv, "bundle_type"sv, "default_window_icon"sv,
                                  "fetch_data_store_identifiers"sv, "identifier"sv, "name"sv,
                                  "remove_data_store"sv, "set_app_theme"sv, "set_dock_visibility"sv,
                                  "supports_multiple_windows"sv, "trevane_version"sv, "version"sv};
static_assert(kAppCommands.size() == 13);
constexpr std::array kResourcesCommands{"close"sv};
constexpr std::array kImageCommands{"from_bytes"sv, "from_path"sv, "new"sv, "rgba"sv, "size"sv};
constexpr std::array kMenuCommands{
    "append"sv, "create_default"sv, "get"sv, "insert"sv, "is_checked"sv, "is_enabled"sv, "items"sv, "new"sv,
    "popup"sv, "prepend"sv, "remove"sv, "remove_at"sv, "set_accelerator"sv, "set_as_app_menu"sv,
    "set_as_help_menu_for_nsapp"sv, "set_as_window_menu"sv, "set_as_windows_menu_for_nsapp"sv,
    "set_checked"sv, "set_enabled"sv, "set_icon"sv, "set_text"sv, "text"sv};
constexpr std::array kChannelCommands{kChannelFetch};

constexpr std::array<GroupCommands, 8> kBuiltinGroups{{
    {"path", kPathCommands},
    {"event", kEventCommands},
    {"window", kWindowCommands},
    {"webview", kWebviewCommands},
    {"app", kAppCommands},
    {"resources", kResourcesCommands},
    {"image", kImageCommands},
    {"menu", kMenuCommands},
}};

nlohmann::json to_json(PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }
nlohmann::json to_json(PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }
nlohmann::json to_json(const MonitorInfo& m) {
  return {
      {"name", m.name ? nlohmann::json(*m.name) : nlohmann::json(nullptr)},
      {"position", to_json(m.position)},
      {"size", to_json(m.size)},
      {"workArea", {{"position", to_json(m.workAreaPosition)}, {"size", to_json(m.workAreaSize)}}},
      {"scaleFactor", m.scaleFactor},
  };
}
nlohmann::json to_json(const std::optional<MonitorInfo>& m) {
  return m ? to_json(*m) : nlohmann::json(nullptr);
}

// The label a window or web-view command addresses: its "label" argument, else the caller's own.
std::expected<std::string, std::string> target_label(const CommandCall& call, std::string_view own) {
  if (!call.args.is_object() || !call.args.contains("label")) return std::string{own};
  const auto& label = call.args["label"];
  if (!label.is_string()) return std::unexpected(std::string{"the argument label must be a string"});
  return label.get<std::string>();
}

std::expected<std::int32_t, std::string> coordinate(const nlohmann::json& args, const char* name) {
  if (!args.is_object() || !args.contains(name) || !args[name].is_number()) {
    return std::unexpected("the argument " + std::string{name} + " must be a number");
  }
  const double value = args[name].get<double>();
  if (!std::isfinite(value) || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected("the argument " + std::string{name} + " is out of range");
  }
  return static_cast<std::int32_t>(value);
}

std::string window_not_found(std::string_view label) { return "window \"" + std::string{label} + "\" not found"; }

// Adds a handler that reads one value of the addressed window's state.
template <class Read>
void window_query(CommandGroup& group, std::string_view command, AppHost& host, Read read) {
  group.handle(command, [&host, read](const CommandCall& call) -> CommandResult {
    const auto label = target_label(call, call.caller.windowLabel);
    if (!label) return std::unexpected(label.error());
    const auto state = host.window_state(*label);
    if (!state) return std::unexpected(window_not_found(*label));
    return read(*state);
  });
}

void add_window_handlers(CommandGroup& group, AppHost& host) {
  group.handle("get_all_windows", [&host](const CommandCall&) -> CommandResult {
    return nlohmann::json(host.window_labels());
  });
  window_query(group, "title", host, [](const WindowState& s) { return nlohmann::json(s.title); });
  window_query(group, "scale_factor", host, [](const WindowState& s) { return nlohmann::json(s.scaleFactor); });
  window_query(group, "inner_position", host, [](const WindowState& s) { return to_json(s.innerPosition); });
  window_query(group, "outer_position", host, [](const WindowState& s) { return to_json(s.outerPosition); });
  window_query(group, "inner_size", host, [](const WindowState& s) { return to_json(s.innerSize); });
  window_query(group, "outer_size", host, [](const WindowState& s) { return to_json(s.outerSize); });
  window_query(group, "is_fullscreen", host, [](const WindowState& s) { return nlohmann::json(s.fullscreen); });
  window_query(group, "is_minimized", host, [](const WindowState& s) { return nlohmann::json(s.minimized); });
  window_query(group, "is_maximized", host, [](const WindowState& s) { return nlohmann::json(s.maximized); });
  window_query(group, "is_focused", host, [](const WindowState& s) { return nlohmann::json(s.focused); });
  window_query(group, "is_decorated", host, [](const WindowState& s) { return nlohmann::json(s.decorated); });
  window_query(group, "is_resizable", host, [](const WindowState& s) { return nlohmann::json(s.resizable); });
  window_query(group, "is_maximizable", host, [](const WindowState& s) { return nlohmann::json(s.maximizable); });
  window_query(group, "is_minimizable", host, [](const WindowState& s) { return nlohmann::json(s.minimizable); });
  window_query(group, "is_closable", host, [](const WindowState& s) { return nlohmann::json(s.closable); });
  window_query(group, "is_visible", host, [](const WindowState& s) { return nlohmann::json(s.visible); });
  window_query(group, "is_enabled", host, [](const WindowState& s) { return nlohmann::json(s.enabled); });
  window_query(group, "is_always_on_top", host, [](const WindowState& s) { return nlohmann::json(s.alwaysOnTop); });
  window_query(group, "theme", host, [](const WindowState& s) {
    return nlohmann::json(s.theme == Theme::Dark ? "dark" : "light");
  });
  window_query(group, "current_monitor", host, [](const WindowState& s) { return to_json(s.currentMonitor); });
  group.handle("primary_monitor", [&host](const CommandCall&) -> CommandResult {
    return to_json(host.primary_monitor());
  });
  group.handle("available_monitors", [&host](const CommandCall&) -> CommandResult {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& m : host.monitors()) list.push_back(to_json(m));
    return list;
  });
  group.handle("monitor_from_point", [&host](const CommandCall& call) -> CommandResult {
    const auto x = coordinate(call.args, "x");
    if (!x) return std::unexpected(x.error());
    const auto y = coordinate(call.args, "y");
    if (!y) return std::unexpected(y.error());
    return to_json(host.monitor_at({*x, *y}));
  });
  group.handle("cursor_position", [&host](const CommandCall&) -> CommandResult {
    const auto position = host.cursor_position();
    if (!position) return std::unexpected(std::string{"the cursor position is not available"});
    return to_json(*position);
  });
  group.handle("internal_toggle_maximize", [&host](const CommandCall& call) -> CommandResult {
    const auto label = target_label(call, call.caller.windowLabel);
    if (!label) return std::unexpected(label.error());
    if (!host.toggle_maximize(*label)) return std::unexpected(window_not_found(*label));
    return nullptr;
  });
}

void add_webview_handlers(CommandGroup& group, AppHost& host) {
  group.handle("get_all_webviews", [&host](const CommandCall&) -> CommandResult {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& w : host.webviews()) list.push_back({{"label", w.label}, {"windowLabel", w.windowLabel}});
    return list;
  });
  const auto webview_query = [&group, &host](std::string_view command, auto read) {
    group.handle(command, [&host, read](const CommandCall& call) -> CommandResult {
      const auto label = target_label(call, call.caller.webviewLabel);
      if (!label) return std::unexpected(label.error());
      for (const auto& w : host.webviews()) {
        if (w.label == *label) return read(w);
      }
      return std::unexpected("webview \"" + *label + "\" not found");
    });
  };
  webview_query("webview_position", [](const WebviewState& w) { return to_json(w.position); });
  webview_query("webview_size", [](const WebviewState& w) { return to_json(w.size); });
}

void add_app_handlers(CommandGroup& group, const AppIdentity& identity) {
  const auto constant = [&group](std::string_view command, nlohmann::json value) {
    group.handle(command, [value = std::move(value)](const CommandCall&) -> CommandResult { return value; });
  };
  constant("version", identity.version);
  constant("name", identity.name);
  constant("identifier", identity.identifier);
  constant("trevane_version", std::string{kShellVersion});
  // The program runs from its build or install tree, not from one of the packaging formats.
  constant("bundle_type", nullptr);
  constant("supports_multiple_windows", true);
}

void add_channel_handlers(CommandGroup& group, ChannelStore& channels) {
  group.handle(kChannelFetch, [&channels](const CommandCall& call) -> CommandResult {
    const auto& args = call.args;
    if (!args.is_object() || !args.contains("channel") || !args["channel"].is_number_unsigned() ||
        args["channel"].get<std::uint64_t>() > std::numeric_limits<ChannelStore::Channel>::max()) {
      return std::unexpected(std::string{"the argument channel must be a channel number"});
    }
    const auto channel = args["channel"].get<ChannelStore::Channel>();
    auto data = channels.fetch(std::string{call.caller.webviewLabel}, channel);
    if (!data) return std::unexpected("channel " + std::to_string(channel) + " has no data for this web view");
    return std::move(*data);
  });
}

}  // namespace

CommandGroup::CommandGroup(std::string name, std::span<const std::string_view> commands) : name_(std::move(name)) {
  entries_.reserve(commands.size());
  for (const auto command : commands) entries_.push_back({command, {}});
}

bool CommandGroup::serves(std::string_view command) const {
  return std::ranges::any_of(entries_, [&](const Entry& e) { return e.command == command; });
}

void CommandGroup::handle(std::string_view command, Handler handler) {
  for (auto& e : entries_) {
    if (e.command == command) {
      e.handler = std::move(handler);
      return;
    }
  }
}

CommandResult CommandGroup::run(const CommandCall& call) const {
  for (const auto& e : entries_) {
    if (e.command != call.command) continue;
    if (e.handler) return e.handler(call);
    // The one answer of every served command that this shell does not carry out yet.
    return std::unexpected("Command " + std::string{call.command} + " of plugin " + name_ +
                           " is not implemented by this shell yet");
  }
  return std::unexpected("Command " + std::string{call.command} + " not found");
}

std::span<const GroupCommands> builtin_group_commands() { return kBuiltinGroups; }

std::vector<CommandGroup> builtin_groups(AppHost& host, ShellState& state, GroupSetup setup) {
  std::vector<CommandGroup> groups;
  groups.reserve(kBuiltinGroups.size() + 1);
  for (const auto& g : kBuiltinGroups) groups.emplace_back(std::string{g.name}, g.commands);
  for (auto& g : groups) {
    if (g.name() == "path") add_path_handlers(g, setup.paths);
    if (g.name() == "event") add_event_handlers(g, state.events);
    if (g.name() == "window") add_window_handlers(g, host);
    if (g.name() == "webview") add_webview_handlers(g, host);
    if (g.name() == "app") add_app_handlers(g, setup.identity);
    if (g.name() == "resources") add_resources_handlers(g, state.resources);
    if (g.name() == "image") add_image_handlers(g, state.resources);
    if (g.name() == "menu") add_menu_handlers(g, host, state.resources, setup.identity);
  }
  add_channel_handlers(groups.emplace_back(std::string{kChannelGroup}, kChannelCommands), state.channels);
  return groups;
}

}  // namespace orvelle::shell
