#include <algorithm>

#include "shell/core/groups/argument_readers.hpp"
#include "shell/core/groups/group_installers.hpp"

namespace orvelle::shell {
namespace {

call_args::Read<std::string> event_arg(const nlohmann::json& args) {
  auto event = call_args::text(args, "event");
  if (!event) return event;
  if (auto valid = check_event_name(*event); !valid) return std::unexpected(std::move(valid.error()));
  return event;
}

nlohmann::json payload_arg(const nlohmann::json& args) {
  const auto* payload = call_args::field(args, "payload");
  return payload ? *payload : nlohmann::json(nullptr);
}

}  // namespace

void add_event_handlers(CommandGroup& group, EventHub& events) {
  group.handle("listen", [&events](const CommandCall& call) -> CommandResult {
    auto event = event_arg(call.args);
    if (!event) return std::unexpected(event.error());
    const auto& listener =
        events.listen(std::move(*event), std::string{call.caller.webviewLabel}, std::string{call.caller.windowLabel});
    return nlohmann::json{{"id", listener.id}, {"channel", listener.channel}};
  });
  group.handle("unlisten", [&events](const CommandCall& call) -> CommandResult {
    const auto event = event_arg(call.args);
    if (!event) return std::unexpected(event.error());
    const auto id = call_args::number(call.args, "id");
    if (!id) return std::unexpected(id.error());
    if (!events.unlisten(*event, *id, call.caller.webviewLabel)) {
      return std::unexpected("this web view has no listener " + std::to_string(*id) + " of the event \"" + *event +
                             "\"");
    }
    return nullptr;
  });
  group.handle("emit", [&events](const CommandCall& call) -> CommandResult {
    const auto event = event_arg(call.args);
    if (!event) return std::unexpected(event.error());
    events.emit(*event, payload_arg(call.args));
    return nullptr;
  });
  group.handle("emit_to", [&events](const CommandCall& call) -> CommandResult {
    const auto targets = call_args::text_or_texts(call.args, "target");
    if (!targets) return std::unexpected(targets.error());
    const auto event = event_arg(call.args);
    if (!event) return std::unexpected(event.error());
    events.emit(*event, payload_arg(call.args), [&](const EventHub::Listener& l) {
      return std::ranges::any_of(*targets, [&](const std::string& t) { return t == l.webview || t == l.window; });
    });
    return nullptr;
  });
}

}  // namespace orvelle::shell
