#pragma once

#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "context/access_authority.hpp"
#include "shell/core/bridge/call_records.hpp"
#include "shell/core/bridge/invoke_key.hpp"
#include "shell/core/bridge/sender_origin.hpp"
#include "shell/core/groups/command_group.hpp"

namespace orvelle::shell {

// The road of one request: the key check, the sending page's origin, the access check, the arguments, then
// the command group or the application's own command.
class RequestRouter {
 public:
  // Sees each call that reaches the access check, before it is decided.
  using AccessObserver = std::function<void(const context::CommandCall&)>;

  // Without an authority every call is refused.
  RequestRouter(InvokeKey key, std::optional<std::string_view> frontendAddress,
                const context::AccessAuthority* authority, std::vector<CommandGroup> groups,
                AccessObserver observer = {});

  // An application command: a command text without the "plugin:" prefix. A name longer than any command
  // text that reaches the router is a fatal failure.
  void add_app_command(std::string name, CommandGroup::Handler handler,
                       std::source_location where = std::source_location::current());

  // The answer to a message, or nothing when the message is dropped unanswered: its key is not this run's,
  // or it does not come from a top-level document.
  std::optional<CommandResult> route(const PageMessage& message) const;

  // The same road in two legs, for a caller that reads the arguments elsewhere in between. First the key,
  // the command's length, the access check and the size of the arguments: nothing when the message is
  // dropped, the error that refuses it, or else the arguments may be read.
  std::optional<std::expected<void, std::string>> admit(const PageMessage& message) const;
  // Then the command, with the arguments as read.
  CommandResult carry_out(const PageMessage& message, const nlohmann::json& args) const;

 private:
  std::expected<void, std::string> check_access(const context::CommandCall& call) const;
  CommandResult dispatch(const CheckedCall& call) const;

  InvokeKey key_;
  SenderOrigin senders_;
  const context::AccessAuthority* authority_;
  // The authority holds no lock of its own.
  mutable std::mutex accessLock_;
  std::vector<CommandGroup> groups_;
  std::map<std::string, CommandGroup::Handler, std::less<>> appCommands_;
  AccessObserver observer_;
};

// The arguments of a call as a JSON value, or the error that the page is answered with: too large, nested
// too deeply or not JSON. A NUL is no part of any JSON text: it does not end one.
std::expected<nlohmann::json, std::string> parse_arguments(std::string_view text);

}  // namespace orvelle::shell
