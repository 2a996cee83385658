#include "shell/core/bridge/request_router.hpp"

#include "shell/core/bridge/protocol_names.hpp"
#include "shell/core/bridge/sender_origin.hpp"

namespace orvelle::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// The deepest nesting of arrays and objects in a JSON text, strings skipped; stops counting past `limit`.
std::size_t nesting_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_arguments(std::string_view text) {
  if (text.size() > bridge::kMaxArgumentBytes) {
    return std::unexpected("the arguments are larger than " + std::to_string(bridge::kMaxArgumentBytes) +
                           " bytes");
  }
  if (nesting_depth(text, bridge::kMaxArgumentDepth) > bridge::kMaxArgumentDepth) {
    return std::unexpected("the arguments are nested deeper than " + std::to_string(bridge::kMaxArgumentDepth) +
                           " levels");
  }
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::unexpected(std::string{"the arguments are not JSON"});
  return value;
}

RequestRouter::RequestRouter(InvokeKey key, std::optional<std::string> frontendAddress, AccessCheck access,
                             std::vector<CommandGroup> groups)
    : key_(std::move(key)),
      frontendAddress_(std::move(frontendAddress)),
      access_(std::move(access)),
      groups_(std::move(groups)) {}

void RequestRouter::add_app_command(std::string name, CommandGroup::Handler handler) {
  appCommands_.insert_or_assign(std::move(name), std::move(handler));
}

std::optional<CommandResult> RequestRouter::route(const BridgeMessage& message, Caller caller) const {
  if (!key_.matches(message.key) || !message.topFrame) return std::nullopt;

  AccessQuery query{
      .command = message.command,
      .windowLabel = caller.windowLabel,
      .webviewLabel = caller.webviewLabel,
      .local = is_local_address(message.senderAddress, frontendAddress_),
      .address = message.senderAddress,
  };
  if (auto passed = access_(query); !passed) return std::unexpected(std::move(passed.error()));

  auto args = parse_arguments(message.arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  return dispatch(message.command, *args, caller);
}

CommandResult RequestRouter::dispatch(std::string_view command, const nlohmann::json& args, Caller caller) const {
  if (!command.starts_with(kPluginPrefix)) {
    const auto handler = appCommands_.find(command);
    if (handler == appCommands_.end()) return std::unexpected("Command " + std::string{command} + " not found");
    return handler->second(CommandCall{command, args, caller});
  }
  const std::string_view key = command.substr(kPluginPrefix.size());
  const auto bar = key.find('|');
  const std::string_view groupName = key.substr(0, bar);
  const std::string_view name = bar == std::string_view::npos ? std::string_view{} : key.substr(bar + 1);
  for (const auto& group : groups_) {
    if (group.name() != groupName) continue;
    if (!group.serves(name)) return std::unexpected("Command " + std::string{name} + " not found");
    return group.run(CommandCall{name, args, caller});
  }
  return std::unexpected("plugin " + std::string{groupName} + " not found");
}

}  // namespace orvelle::shell
