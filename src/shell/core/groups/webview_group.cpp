/*
 * Registers the web view commands: one lists every web view with its label and window label, and
 * two answer the position or size of a single web view. webview_query builds those two: it takes
 * the target from an optional "label" argument, else the caller's own web view label, and scans
 * host.webviews() on each call. The host is captured by reference, so it must outlive the group's
 * handlers.
 */
#include "shell/core/groups/argument_readers.hpp"
#include "shell/core/groups/geometry_answers.hpp"
#include "shell/core/groups/group_installers.hpp"

namespace orvelle::shell {
namespace {

// Adds a handler that reads one value of the addressed web view: its "label" argument, else the caller's.
template <class Query>
void webview_query(CommandGroup& group, std::string_view command, AppHost& host, Query query,
                   std::source_location where = std::source_location::current()) {
  group.handle(
      command,
      [&host, query](const CheckedCall& call) {
        return call_args::optional_text(call.args, "label") |
               and_then([&](const std::optional<std::string>& given) -> CommandResult {
                 const std::string label = given.value_or(std::string{call.caller.webviewLabel});
                 for (const auto& w : host.webviews()) {
                   // The first web view whose label matches answers. A label found nowhere,
                   // including the caller's own, ends in the not-found error below.
                   if (w.label == label) return query(w);
                 }
                 return std::unexpected("webview \"" + label + "\" not found");
               });
      },
      where);
}

}  // namespace

void add_webview_handlers(CommandGroup& group, const GroupServices& services) {
  AppHost& host = services.host;
  group.handle("get_all_webviews", [&host](const CheckedCall&) -> CommandResult {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& w : host.webviews()) list.push_back({{"label", w.label}, {"windowLabel", w.windowLabel}});
    return list;
  });
  webview_query(group, "webview_position", host, [](const WebviewState& w) { return to_json(w.position); });
  webview_query(group, "webview_size", host, [](const WebviewState& w) { return to_json(w.size); });
}

}  // namespace orvelle::shell
