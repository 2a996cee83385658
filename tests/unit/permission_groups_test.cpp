/*
 * Tests the permission groups produced by build_permission_groups: ten groups in key order with
 * fixed rule and default-set counts, every rule an allow- or deny- rule naming one command, and
 * default sets that list allow rules of their own group in listed order. command_key's mapping
 * from group and command to a lookup key is checked as well. groups() builds the map once on first
 * use and every test reads that instance; group() throws std::logic_error on an unknown name, so
 * the test fails naming it rather than dereferencing null.
 */
#include "context/permission_groups.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace orvelle::context {
namespace {

const GroupMap& groups() {
  static const GroupMap built = build_permission_groups();
  return built;
}

const PermissionGroup& group(std::string_view name) {
  const PermissionGroup* found = groups().find(name);
  if (found == nullptr) throw std::logic_error("no group " + std::string{name});
  return *found;
}

std::vector<std::string> rule_keys(const PermissionGroup& g) {
  std::vector<std::string> keys;
  for (const auto& [key, rule] : g.rules) keys.push_back(key);
  return keys;
}

TEST(PermissionGroups, GroupsInKeyOrderWithTheirCounts) {
  struct Expected {
    std::string_view name;
    std::size_t rules;
    std::size_t defaultMembers;
  };
  // "core" holds no rules, only a default set made of the other nine groups' default sets.
  const Expected expected[] = {
      {"core", 0, 9},         {"core:app", 30, 8},       {"core:event", 8, 4},
      {"core:image", 10, 5},  {"core:menu", 44, 22},     {"core:path", 16, 8},
      {"core:resources", 2, 1}, {"core:tray", 24, 12},   {"core:webview", 36, 4},
      {"core:window", 156, 28},
  };
  ASSERT_EQ(groups().size(), std::size(expected));
  std::size_t i = 0;
  // Groups must iterate in this array's order, which is key order.
  for (const auto& [name, g] : groups()) {
    const Expected& e = expected[i++];
    EXPECT_EQ(name, e.name);
    EXPECT_EQ(g.rules.size(), e.rules) << name;
    ASSERT_TRUE(g.defaultSet.has_value()) << name;
    EXPECT_EQ(g.defaultSet->identifier, "default");
    EXPECT_EQ(g.defaultSet->description, "");
    EXPECT_EQ(g.defaultSet->members.size(), e.defaultMembers) << name;
    EXPECT_TRUE(g.ruleSets.empty()) << name;
    EXPECT_FALSE(g.globalScopeSchema.has_value()) << name;
  }
}

// Every rule names one command by naming rule 3; its key is its identifier; nothing optional is set.
TEST(PermissionGroups, EveryRuleNamesOneCommandByItsPrefix) {
  std::size_t rules = 0;
  std::size_t commands = 0;
  std::set<std::string> distinct_names;
  for (const auto& [name, g] : groups()) {
    for (const auto& [key, rule] : g.rules) {
      ++rules;
      EXPECT_EQ(key, rule.identifier);
      // Identifiers use dashes only; underscores belong to command names.
      EXPECT_EQ(rule.identifier.find('_'), std::string::npos) << key;
      const bool allow = key.starts_with(kAllowPrefix);
      ASSERT_TRUE(allow || key.starts_with(kDenyPrefix)) << key;
      const auto& named = allow ? rule.allowedCommands : rule.deniedCommands;
      const auto& other = allow ? rule.deniedCommands : rule.allowedCommands;
      ASSERT_EQ(named.size(), 1U) << key;
      EXPECT_TRUE(other.empty()) << key;
      EXPECT_EQ(named[0].find('-'), std::string::npos) << key;
      std::string dashed = named[0];
      std::ranges::replace(dashed, '_', '-');
      // The identifier is the prefix plus the command with underscores turned to dashes, so
      // command trevane_version gives allow-trevane-version; forbidding dashes in commands keeps
      // this mapping reversible.
      EXPECT_EQ(key, std::string{allow ? "allow-" : "deny-"} + dashed);
      EXPECT_FALSE(rule.description || rule.allowedScope || rule.deniedScope || rule.platforms || rule.version)
          << key;
      if (allow) {
        ++commands;
        distinct_names.insert(named[0]);
        // Its "deny-" twin exists.
        EXPECT_NE(g.rules.find("deny-" + key.substr(std::string_view{"allow-"}.size())), nullptr) << key;
      }
    }
  }
  EXPECT_EQ(rules, 326U);
  EXPECT_EQ(commands, 163U);
  // 163 allow rules pair with 163 deny rules for 326; a group's keys are unique and derived from
  // the command, so the 8 allow rules beyond 155 distinct names reuse a name from another group.
  EXPECT_EQ(distinct_names.size(), 155U);
}

TEST(PermissionGroups, DefaultSetsNameAllowRulesOfTheirOwnGroup) {
  for (const auto& [name, g] : groups()) {
    // "core" is skipped because its members name other groups' default sets, not rules of its own.
    if (name == "core") continue;
    for (const std::string& member : g.defaultSet->members) {
      EXPECT_TRUE(member.starts_with(kAllowPrefix)) << name << ' ' << member;
      EXPECT_NE(g.rules.find(member), nullptr) << name << ' ' << member;
    }
  }
  const PermissionGroup& core = group("core");
  EXPECT_TRUE(core.rules.empty());
  EXPECT_EQ(core.defaultSet->members,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
}

TEST(PermissionGroups, RulesIterateInKeyOrder) {
  EXPECT_EQ(rule_keys(group("core:event")),
            (std::vector<std::string>{"allow-emit", "allow-emit-to", "allow-listen", "allow-unlisten",
                                      "deny-emit", "deny-emit-to", "deny-listen", "deny-unlisten"}));
  const auto window = rule_keys(group("core:window"));
  ASSERT_EQ(window.size(), 156U);
  EXPECT_EQ(window.front(), "allow-activity-name");
  // Every allow- key sorts before every deny- key, so the 78 allows fill the first half and index
  // 78 is the first deny, mirroring the front.
  EXPECT_EQ(window[78], "deny-activity-name");
  EXPECT_EQ(window.back(), "deny-unminimize");
  const auto webview = rule_keys(group("core:webview"));
  EXPECT_EQ(webview.front(), "allow-clear-all-browsing-data");
  EXPECT_EQ(webview.back(), "deny-webview-size");
  const auto tray = rule_keys(group("core:tray"));
  EXPECT_EQ(tray.front(), "allow-get-by-id");
  EXPECT_EQ(tray.back(), "deny-set-visible");
}

// Default sets keep the listed order, which is not key order.
TEST(PermissionGroups, DefaultSetsKeepTheirListedOrder) {
  struct Member {
    std::string_view group;
    std::size_t index;
    std::string_view member;
  };
  // Indexes into each default set in its listed order; the same member can sit at different places
  // in different groups, as allow-set-icon does in core:menu and core:tray.
  const Member landmarks[] = {
      {"core:app", 2, "allow-trevane-version"},
      {"core:event", 0, "allow-listen"},
      {"core:image", 0, "allow-new"},
      {"core:path", 0, "allow-resolve-directory"},
      {"core:path", 7, "allow-is-absolute"},
      {"core:menu", 21, "allow-set-icon"},
      {"core:tray", 3, "allow-set-icon"},
      {"core:tray", 11, "allow-set-show-menu-on-left-click"},
      {"core:webview", 3, "allow-internal-toggle-devtools"},
      {"core:window", 17, "allow-title"},
      {"core:window", 23, "allow-theme"},
      {"core:window", 27, "allow-internal-toggle-maximize"},
  };
  for (const auto& l : landmarks) {
    const auto& members = group(l.group).defaultSet->members;
    ASSERT_LT(l.index, members.size()) << l.group;
    EXPECT_EQ(members[l.index], l.member) << l.group << ' ' << l.index;
  }
}

TEST(PermissionGroups, SharedCommandNamesStayApartByGroup) {
  for (const std::string_view name : {"core:image", "core:menu", "core:tray"}) {
    const CommandRule* rule = group(name).rules.find("allow-new");
    ASSERT_NE(rule, nullptr) << name;
    EXPECT_EQ(rule->allowedCommands, std::vector<std::string>{"new"});
  }
  // command_key replaces the group's core: prefix with plugin: and joins the command after |, so
  // the shared name new yields a distinct key per group.
  EXPECT_EQ(command_key("core:image", "new"), "plugin:image|new");
  EXPECT_EQ(command_key("core:tray", "new"), "plugin:tray|new");
  // One identifier, two rules: the resources group's is in its default set, the window group's is not.
  EXPECT_EQ(group("core:resources").defaultSet->members, std::vector<std::string>{"allow-close"});
  const auto& window_default = group("core:window").defaultSet->members;
  EXPECT_EQ(std::ranges::count(window_default, "allow-close"), 0);
  EXPECT_NE(group("core:window").rules.find("allow-close"), nullptr);
}

TEST(CommandKey, GroupWithoutPrefixGivesNoKey) {
  EXPECT_EQ(command_key("core:app", "trevane_version"), "plugin:app|trevane_version");
  EXPECT_EQ(command_key("core:window", "title"), "plugin:window|title");
  // With nothing after a core: prefix, "core" itself gives no key.
  EXPECT_EQ(command_key("core", "title"), std::nullopt);
}

}  // namespace
}  // namespace orvelle::context
