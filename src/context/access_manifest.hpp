#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/command_names.hpp"
#include "context/grant_table.hpp"
#include "platform/ordered_map.hpp"

namespace orvelle::context {

// Platforms a rule can be limited to. No rule of this program is limited.
enum class PlatformCode : std::uint8_t { Linux, Windows, MacOs, Android, Ios };

// One rule of a permission group. Every rule here names exactly one command, in `allowedCommands` for an
// "allow-" rule and in `deniedCommands` for a "deny-" rule; the optional fields stay absent, which is not
// the same as empty.
struct CommandRule {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowedCommands;
  std::vector<std::string> deniedCommands;
  std::optional<std::vector<nlohmann::json>> allowedScope;
  std::optional<std::vector<nlohmann::json>> deniedScope;
  std::optional<std::vector<PlatformCode>> platforms;
  std::optional<std::uint64_t> version;

  friend bool operator==(const CommandRule&, const CommandRule&) = default;
};

// A named list of rule identifiers of its own group, or of references "group:set" to other groups' sets;
// the members keep the order they were given in.
struct RuleSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;

  friend bool operator==(const RuleSet&, const RuleSet&) = default;
};

// A group carries no name of its own: its name is its key in the group map.
struct PermissionGroup {
  std::optional<RuleSet> defaultSet;
  platform::OrderedMap<CommandRule> rules;
  platform::OrderedMap<RuleSet> ruleSets;
  std::optional<nlohmann::json> globalScopeSchema;

  friend bool operator==(const PermissionGroup&, const PermissionGroup&) = default;
};

using GroupMap = platform::OrderedMap<PermissionGroup>;

// What the access authority is built from.
struct AccessManifest {
  GroupMap groups;
  GrantTable grantTable;
};

// The key under which grants name one command of one group: "plugin:", the group name without its
// "core:" prefix, "|" and the command ("plugin:window|title"). A group without that prefix, "core" itself,
// has no commands and gives no key.
std::optional<std::string> command_key(std::string_view group_name, std::string_view command);

}  // namespace orvelle::context
