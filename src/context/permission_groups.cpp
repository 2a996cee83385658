/*
 * Builds the permission groups from the static group data. Each group gets a default set naming
 * the data's default commands and an ordered rule map holding every "allow-" rule first, then
 * every "deny-" rule. rule_identifier forms each rule's key, and group_commands looks up a group's
 * command list by name in the same data.
 */
#include "context/permission_groups.hpp"

#include <algorithm>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

#include "context/permission_group_data.hpp"

namespace orvelle::context {
namespace {

using permission_data::GroupData;
using permission_data::kGroups;
// Ties the data table's length to kGroupCount, so a group added or removed on one side alone stops
// compilation.
static_assert(std::size(kGroups) == kGroupCount);

std::vector<std::string> owned_texts(std::span<const std::string_view> texts) {
  return {texts.begin(), texts.end()};
}

void insert_rules(platform::OrderedMap<CommandRule>& rules, std::span<const std::string_view> commands,
                  std::string_view prefix) {
  for (const std::string_view command : commands) {
    // Each rule lists its single command under allowed or denied, chosen by which prefix was
    // passed.
    CommandRule rule{rule_identifier(prefix, command), std::nullopt, {}, {}, std::nullopt, std::nullopt,
                     std::nullopt, std::nullopt};
    (prefix == kAllowPrefix ? rule.allowedCommands : rule.deniedCommands).emplace_back(command);
    std::string key = rule.identifier;
    (void)rules.insert(std::move(key), std::move(rule));
  }
}

}  // namespace

std::string rule_identifier(std::string_view prefix, std::string_view command) {
  std::string identifier{prefix};
  identifier += command;
  // Only the command part is rewritten, so the prefix's own hyphen is untouched: "allow-" with
  // "set_title" gives "allow-set-title".
  std::replace(identifier.begin() + static_cast<std::ptrdiff_t>(prefix.size()), identifier.end(), '_', '-');
  return identifier;
}

std::span<const std::string_view> group_commands(std::string_view group) {
  // Exact, case-sensitive name match over the data table; a miss yields an empty span.
  const auto found = std::ranges::find(kGroups, group, &GroupData::name);
  if (found == std::end(kGroups)) return {};
  return found->commands;
}

GroupMap build_permission_groups() {
  GroupMap groups;
  for (const GroupData& data : kGroups) {
    std::string name{data.name};
    // The set keeps owned copies of the group's default commands under the fixed identifier
    // "default", with an empty second text.
    RuleSet default_set{std::string{kDefaultSetIdentifier}, std::string{}, owned_texts(data.defaultSet)};
    platform::OrderedMap<CommandRule> rules;
    insert_rules(rules, data.commands, kAllowPrefix);
    insert_rules(rules, data.commands, kDenyPrefix);
    (void)groups.insert(std::move(name), PermissionGroup{std::move(default_set), std::move(rules), {}, std::nullopt});
  }
  return groups;
}

}  // namespace orvelle::context
