/*
 * Keeps a group's served commands as entries in their given order, each with a handler slot.
 * Handle fills a slot after construction. Run looks the command up and tells three cases apart:
 * not served gives nothing, served without a handler gives the placeholder error, and served with
 * a handler gives the handler's answer.
 */
#include "shell/core/groups/command_group.hpp"

#include <algorithm>

#include "platform/fatal.hpp"

namespace orvelle::shell {

CommandGroup::CommandGroup(std::string_view name, std::vector<std::string_view> commands) : name_(name) {
  entries_.reserve(commands.size());
  // Every command starts with an empty handler, so it answers the placeholder until handle is
  // called for it.
  for (const auto command : commands) entries_.push_back({command, {}});
}

std::vector<std::string_view> CommandGroup::commands() const {
  std::vector<std::string_view> names;
  names.reserve(entries_.size());
  for (const auto& e : entries_) names.push_back(e.command);
  return names;
}

bool CommandGroup::serves(std::string_view command) const {
  return std::ranges::any_of(entries_, [&](const Entry& e) { return e.command == command; });
}

void CommandGroup::handle(std::string_view command, Handler handler, std::source_location where) {
  // The lookup is linear; with a command listed twice, both handle and run use its first entry.
  const auto entry = std::ranges::find(entries_, command, &Entry::command);
  if (entry == entries_.end()) {
    platform::raise_fatal("the command group " + std::string{name_} + " does not serve the command " +
                              std::string{command} + ", which cannot take a handler",
                          where);
  }
  entry->handler = std::move(handler);
}

std::optional<CommandResult> CommandGroup::run(const CheckedCall& call) const {
  const auto entry = std::ranges::find(entries_, call.command, &Entry::command);
  if (entry == entries_.end()) return std::nullopt;
  if (entry->handler) return entry->handler(call);
  // The one answer of every served command that this shell does not carry out yet.
  return std::unexpected("Command " + std::string{call.command} + " of plugin " + std::string{name_} +
                         " is not implemented by this shell yet");
}

std::string command_not_found(std::string_view command) { return "Command " + std::string{command} + " not found"; }

std::string plugin_not_found(std::string_view group) { return "plugin " + std::string{group} + " not found"; }

}  // namespace orvelle::shell
