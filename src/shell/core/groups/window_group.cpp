/*
 * Registers the window commands on a command group: the list of window labels, one query per field
 * of a window's state, monitor queries and a maximize toggle. Most queries go through
 * window_query, which resolves the target with target_window and then asks the host for that
 * window's state once per call. The lambdas capture the host by reference, so it must outlive the
 * group's handlers.
 */
#include "shell/core/groups/argument_readers.hpp"
#include "shell/core/groups/geometry_answers.hpp"
#include "shell/core/groups/group_installers.hpp"

namespace orvelle::shell {
namespace {

using call_args::Read;

// The window a command addresses: its "label" argument, else the caller's own.
Read<std::string> target_window(const CheckedCall& call) {
  // An absent "label" falls back to the caller's window label, so a page can ask about its own
  // window without naming it.
  return call_args::optional_text(call.args, "label") | transform([&](std::optional<std::string> label) {
           return label.value_or(std::string{call.caller.windowLabel});
         });
}

// Adds a handler that reads one value of the addressed window's state.
template <class Query>
void window_query(CommandGroup& group, std::string_view command, AppHost& host, Query query,
                  std::source_location where = std::source_location::current()) {
  group.handle(
      command,
      [&host, query](const CheckedCall& call) {
        return target_window(call) | and_then([&](const std::string& label) -> CommandResult {
                 // The state is fetched from the host on each call. A label the host does not know
                 // gives window_not_found rather than an empty answer.
                 const auto state = host.window_state(label);
                 if (!state) return std::unexpected(window_not_found(label));
                 return query(*state);
               });
      },
      where);
}

}  // namespace

void add_window_handlers(CommandGroup& group, const GroupServices& services) {
  AppHost& host = services.host;
  group.handle("get_all_windows",
               [&host](const CheckedCall&) -> CommandResult { return nlohmann::json(host.window_labels()); });
  // Each query lambda only converts one field that has already been read. A new query needs just
  // another window_query line naming the command and the field.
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
  // Any theme other than Dark is reported as "light".
  window_query(group, "theme", host,
               [](const WindowState& s) { return nlohmann::json(s.theme == Theme::Dark ? "dark" : "light"); });
  window_query(group, "current_monitor", host, [](const WindowState& s) { return to_json(s.currentMonitor); });
  group.handle("primary_monitor",
               [&host](const CheckedCall&) -> CommandResult { return to_json(host.primary_monitor()); });
  group.handle("available_monitors", [&host](const CheckedCall&) -> CommandResult {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& m : host.monitors()) list.push_back(to_json(m));
    return list;
  });
  group.handle("monitor_from_point", [&host](const CheckedCall& call) {
    return call_args::all(call_args::coordinate(call.args, "x", "x"), call_args::coordinate(call.args, "y", "y")) |
           transform(call_args::spread([&host](double x, double y) {
             // static_cast truncates each coordinate toward zero, so 12.9 becomes 12 and -0.5
             // becomes 0, before the host is asked for the monitor at that point.
             return to_json(host.monitor_at({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)}));
           }));
  });
  group.handle("cursor_position", [&host](const CheckedCall&) -> CommandResult {
    const auto position = host.cursor_position();
    // The host may have no cursor position to give. That case is an error, not a null answer.
    if (!position) return std::unexpected(std::string{"the cursor position is not available"});
    return to_json(*position);
  });
  group.handle("internal_toggle_maximize", [&host](const CheckedCall& call) {
    // The target follows the same label rule as the queries. A false from toggle_maximize is
    // reported as the window not being found, and success answers null.
    return target_window(call) | and_then([&host](const std::string& label) -> CommandResult {
             if (!host.toggle_maximize(label)) return std::unexpected(window_not_found(label));
             return nullptr;
           });
  });
}

}  // namespace orvelle::shell
