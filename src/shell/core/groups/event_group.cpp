/*
 * Installs the event group's handlers over the shared EventHub. Listen registers a listener under
 * the caller's web view and window labels and answers with its id and channel. Unlisten succeeds
 * only for a listener of the same web view. Emit calls the hub without a filter, while emit_to
 * passes one that keeps listeners whose web view or window label is among the targets. Every
 * handler reads the event name through check_event_name before it touches the hub.
 */
#include <algorithm>

#include "shell/core/groups/argument_readers.hpp"
#include "shell/core/groups/group_installers.hpp"

namespace orvelle::shell {
namespace {

// The event must be present and a string; then check_event_name's error, if any, replaces it, and
// on success the same text is passed on unchanged.
call_args::Read<std::string> event_arg(const nlohmann::json& args) {
  return call_args::text(args, "event") | and_then([](std::string event) {
           return check_event_name(event) | transform([&event] { return std::move(event); });
         });
}

// An absent or null payload becomes JSON null, so the hub always receives a value.
nlohmann::json payload_arg(const nlohmann::json& args) {
  const auto* payload = call_args::field(args, "payload");
  return payload ? *payload : nlohmann::json(nullptr);
}

}  // namespace

void add_event_handlers(CommandGroup& group, const GroupServices& services) {
  EventHub& events = services.state.events;
  group.handle("listen", [&events](const CheckedCall& call) {
    return event_arg(call.args) | transform([&](std::string event) {
             const auto& listener = events.listen(std::move(event), std::string{call.caller.webviewLabel},
                                                  std::string{call.caller.windowLabel});
             return nlohmann::json{{"id", listener.id}, {"channel", listener.channel}};
           });
  });
  group.handle("unlisten", [&events](const CheckedCall& call) {
    // Both the event name and the id must read before the hub is asked; a false answer from
    // unlisten becomes an error naming both.
    return call_args::all(event_arg(call.args), call_args::number(call.args, "id")) |
           and_then(call_args::spread([&](const std::string& event, EventHub::ListenerId id) -> CommandResult {
             if (!events.unlisten(event, id, call.caller.webviewLabel)) {
               return std::unexpected("this web view has no listener " + std::to_string(id) + " of the event \"" +
                                      event + "\"");
             }
             return nullptr;
           }));
  });
  group.handle("emit", [&events](const CheckedCall& call) {
    return event_arg(call.args) | transform([&](const std::string& event) {
             events.emit(event, payload_arg(call.args));
             return nlohmann::json(nullptr);
           });
  });
  group.handle("emit_to", [&events](const CheckedCall& call) {
    return call_args::all(call_args::text_or_texts(call.args, "target"), event_arg(call.args)) |
           transform(call_args::spread([&](const std::vector<std::string>& targets, const std::string& event) {
             // A target matches when it equals either label, so one name reaches a web view and a
             // window that share it.
             events.emit(event, payload_arg(call.args), [&](const EventHub::Listener& l) {
               return std::ranges::any_of(targets,
                                          [&](const std::string& t) { return t == l.webview || t == l.window; });
             });
             return nlohmann::json(nullptr);
           }));
  });
}

}  // namespace orvelle::shell
