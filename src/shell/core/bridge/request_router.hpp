#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/groups/command_group.hpp"
#include "shell/core/bridge/invoke_key.hpp"

namespace orvelle::shell {

// One call as it arrives from the web process: what the page's bridge sent, and the address of the
// document that sent it, as the web engine knows it.
struct BridgeMessage {
  std::string_view key;
  std::string_view command;
  // The arguments as JSON text.
  std::string_view arguments;
  std::string_view senderAddress;
  bool topFrame = false;
};

// What the access check is asked about one call.
struct AccessQuery {
  std::string_view command;
  std::string_view windowLabel;
  std::string_view webviewLabel;
  bool local = false;
  // The sending document's address; it describes a remote page.
  std::string_view address;
};
// Passes a call, or refuses it with the refusal's message.
using AccessCheck = std::function<std::expected<void, std::string>(const AccessQuery&)>;

// The road of one request: the key check, the page's origin, the access check, then the command group or
// the application's own command.
class RequestRouter {
 public:
  RequestRouter(InvokeKey key, std::optional<std::string> frontendAddress, AccessCheck access,
                std::vector<CommandGroup> groups);

  // An application command: a command text without the "plugin:" prefix.
  void add_app_command(std::string name, CommandGroup::Handler handler);

  // The reply to a message, or nothing when the message is dropped unanswered: its key is not this run's, or
  // it does not come from a top-level document.
  std::optional<CommandResult> route(const BridgeMessage& message, Caller caller) const;

 private:
  CommandResult dispatch(std::string_view command, const nlohmann::json& args, Caller caller) const;

  InvokeKey key_;
  std::optional<std::string> frontendAddress_;
  AccessCheck access_;
  std::vector<CommandGroup> groups_;
  std::map<std::string, CommandGroup::Handler, std::less<>> appCommands_;
};

// The arguments of a call as a JSON value, or the error that the page is answered with: too large, nested
// too deeply or not JSON.
std::expected<nlohmann::json, std::string> parse_arguments(std::string_view text);

}  // namespace orvelle::shell
