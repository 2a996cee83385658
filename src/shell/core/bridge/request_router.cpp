/*
 * Decides whether a page's call may run and runs it. admit drops messages with a wrong key or from
 * a sub-frame (nullopt, no reply), refuses over-long or malformed command texts and sender
 * addresses, then asks the access authority and checks what became of the arguments.
 * parse_arguments bounds size, nesting and NULs before the JSON parser sees the text. carry_out
 * hands the checked call to an application command or to the named command group. route chains all
 * three for one call; CallQueue calls admit and carry_out separately so that parsing can happen
 * elsewhere.
 */
#include "shell/core/bridge/request_router.hpp"

#include "context/command_names.hpp"
#include "platform/fatal.hpp"
#include "platform/utf8.hpp"
#include "shell/core/bridge/protocol_names.hpp"

namespace orvelle::shell {
namespace {

// The deepest nesting of arrays and objects in a JSON text, strings skipped; stops counting past `limit`.
std::size_t nesting_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  // Example: [{"a":"[["}] gives 2, since the brackets inside the string are skipped.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so \" does not end the string.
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
      // Returns as soon as the limit is passed, so a long run of '[' is not scanned to its end.
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

std::string not_json() { return "the arguments are not JSON"; }

}  // namespace

std::expected<nlohmann::json, std::string> parse_arguments(std::string_view text) {
  // Size comes first, so the later scans never run over a text beyond the limit.
  if (text.size() > bridge::kMaxArgumentBytes)
    return std::unexpected(bridge::arguments_too_large(bridge::kMaxArgumentBytes));
  if (nesting_depth(text, bridge::kMaxArgumentDepth) > bridge::kMaxArgumentDepth) {
    return std::unexpected("the arguments are nested deeper than " + std::to_string(bridge::kMaxArgumentDepth) +
                           " levels");
  }
  // The parser takes a NUL for the end of the input, and would read "{}\0 ]]" as "{}".
  if (text.find('\0') != std::string_view::npos) return std::unexpected(not_json());
  // With exceptions off, a malformed text yields a discarded value instead of throwing.
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::unexpected(not_json());
  return value;
}

RequestRouter::RequestRouter(InvokeKey key, std::optional<std::string_view> frontendAddress,
                             const context::AccessAuthority* authority, std::vector<CommandGroup> groups,
                             AccessObserver observer)
    : key_(std::move(key)),
      senders_(frontendAddress),
      authority_(authority),
      groups_(std::move(groups)),
      observer_(std::move(observer)) {}

void RequestRouter::add_app_command(std::string name, CommandGroup::Handler handler, std::source_location where) {
  // admit refuses any longer command text, so such a name could never be called; it is fatal at
  // registration instead.
  if (name.size() > bridge::kMaxCommandBytes) {
    platform::raise_fatal("the application command " + name + " is longer than any command text that a page can send",
                          where);
  }
  // Registering a name again replaces the earlier handler.
  appCommands_.insert_or_assign(std::move(name), std::move(handler));
}

std::optional<CommandResult> RequestRouter::route(const PageMessage& message) const {
  const auto admitted = admit(message);
  // Dropped: the page gets no answer at all.
  if (!admitted) return std::nullopt;
  return *admitted | and_then([&] { return parse_arguments(message.arguments); }) |
         and_then([&](const nlohmann::json& args) { return carry_out(message, args); });
}

std::optional<std::expected<void, std::string>> RequestRouter::admit(const PageMessage& message) const {
  // These failures are dropped, not refused, so the promise stays pending.
  if (!key_.matches(message.key) || !message.topFrame) return std::nullopt;
  if (message.senderAddress.size() > bridge::kMaxSenderAddressBytes) {
    return std::unexpected(bridge::sender_address_too_long());
  }
  // The length is checked before the NUL and UTF-8 scans, so those never run over a long text.
  if (message.command.size() > bridge::kMaxCommandBytes) return std::unexpected(bridge::command_too_long());
  // The command that runs is exactly the text the page wrote, and a refusal echoes it as UTF-8.
  if (message.command.find('\0') != std::string_view::npos) {
    return std::unexpected(std::string{bridge::kCommandHoldsNul});
  }
  if (!platform::is_utf8(message.command)) return std::unexpected(std::string{bridge::kCommandNotUtf8});
  const context::CommandCall request{
      .command = message.command,
      .windowLabel = message.caller.windowLabel,
      .webviewLabel = message.caller.webviewLabel,
      .origin = senders_.of(message.senderAddress),
  };
  // Arguments are judged only after access is granted, so a caller without access learns nothing
  // about them.
  return check_access(request) | and_then([&]() -> std::expected<void, std::string> {
           const std::size_t limit = bridge::argument_limit(message.command);
           switch (message.argumentText) {
             case bridge::ArgumentText::Carried:
               // Example: a channel fetch with 2,000 bytes of arguments exceeds its 1,024-byte
               // limit and is refused like a TooLarge text.
               if (message.arguments.size() <= limit) return {};
               [[fallthrough]];
             case bridge::ArgumentText::TooLarge:
               return std::unexpected(bridge::arguments_too_large(limit));
             case bridge::ArgumentText::Unreadable:
               return std::unexpected(not_json());
           }
           // Reached only for a value outside the enum's three.
           return std::unexpected(not_json());
         });
}

// Performs no checks: the message must already have passed admit and its arguments must be parsed.
CommandResult RequestRouter::carry_out(const PageMessage& message, const nlohmann::json& args) const {
  return dispatch(CheckedCall{message.command, args, message.caller});
}

std::expected<void, std::string> RequestRouter::check_access(const context::CommandCall& call) const {
  // The observer sees every call that reaches the check, including those about to be refused.
  if (observer_) observer_(call);
  // Without an authority, every command is refused.
  if (!authority_) return std::unexpected(context::refusal_message(call.command));
  // Only one access resolution runs at a time.
  const std::lock_guard held{accessLock_};
  // The grants are discarded; only the refusal's message is kept.
  return context::resolve_access(*authority_, call) | transform([](const context::CountingGrants&) {}) |
         transform_error([](context::AccessRefusal refusal) { return std::move(refusal.message); });
}

CommandResult RequestRouter::dispatch(const CheckedCall& call) const {
  const auto plugin = context::split_plugin_command(call.command);
  if (!plugin) {
    // A command without a plugin form is looked up by its whole text.
    const auto handler = appCommands_.find(call.command);
    if (handler == appCommands_.end()) return std::unexpected(command_not_found(call.command));
    return handler->second(call);
  }
  // The first group with a matching name answers; an empty answer from it means the group does not
  // know the command.
  for (const auto& group : groups_) {
    if (group.name() != plugin->group) continue;
    auto answer = group.run(CheckedCall{plugin->command, call.args, call.caller});
    if (!answer) return std::unexpected(command_not_found(plugin->command));
    return std::move(*answer);
  }
  // No group bears the plugin's name.
  return std::unexpected(plugin_not_found(plugin->group));
}

}  // namespace orvelle::shell
