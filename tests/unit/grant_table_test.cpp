/*
 * Checks the grant table built from the permission groups. Every command reached from the core
 * group's default set is granted exactly once, to the local origin, for a single window pattern,
 * and nothing else is granted. The table is built once and shared by the tests. A window pattern
 * that fails to compile ends the build through the fatal-failure path.
 */
#include "context/grant_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "context/permission_groups.hpp"
#include "platform/fatal.hpp"

namespace orvelle::context {
namespace {

// The keys reached from the "core" group's default set: each member names a group's set by "group:set",
// split at the last ":"; each member of that set names a rule of that group; each command the rule
// allows gives a key.
std::vector<std::string> expand_core_default_set(const GroupMap& groups) {
  std::vector<std::string> keys;
  for (const std::string& reference : groups.find("core")->defaultSet->members) {
    // Splitting at the last ':' lets the group name itself contain ':'. With no ':' at all, npos +
    // 1 wraps to 0, so both parts become the whole reference.
    const auto colon = reference.rfind(':');
    const std::string group_name = reference.substr(0, colon);
    const std::string set_name = reference.substr(colon + 1);
    const PermissionGroup* group = groups.find(group_name);
    // A reference must name the group's own default set; any other set name is reported as
    // unresolved.
    if (group == nullptr || set_name != group->defaultSet->identifier) {
      ADD_FAILURE() << "unresolved " << reference;
      continue;
    }
    for (const std::string& member : group->defaultSet->members) {
      const CommandRule* rule = group->rules.find(member);
      if (rule == nullptr) {
        ADD_FAILURE() << "unresolved " << member << " in " << group_name;
        continue;
      }
      // Denied commands are expected nowhere, matching the empty denied list checked below.
      EXPECT_TRUE(rule->deniedCommands.empty()) << member;
      for (const std::string& command : rule->allowedCommands) keys.push_back(*command_key(group_name, command));
    }
  }
  return keys;
}

const GrantTable& table() {
  // A function-local static, built on first use and shared by every test.
  // same_pattern_for_each_grant gives one pattern per grant, all "main".
  static const GrantTable built = build_grant_table(same_pattern_for_each_grant("main"));
  return built;
}

TEST(GrantTable, GrantsAreTheExpansionOfTheCoreDefaultSet) {
  std::vector<std::string> expansion = expand_core_default_set(build_permission_groups());
  ASSERT_EQ(expansion.size(), kGrantCount);
  // A set of the same size proves no key repeats.
  EXPECT_EQ(std::set<std::string>(expansion.begin(), expansion.end()).size(), kGrantCount) << "a key twice";
  // Sorted in byte order so it lines up with the allowed map's iteration order.
  std::ranges::sort(expansion, platform::ByteOrder{});

  std::vector<std::string> granted;
  for (const auto& [key, grants] : table().allowed) {
    granted.push_back(key);
    ASSERT_EQ(grants.size(), 1U) << key;
    const CommandGrant& grant = grants.front();
    EXPECT_TRUE(std::holds_alternative<LocalOrigin>(grant.origin)) << key;
    ASSERT_EQ(grant.windowPatterns.size(), 1U) << key;
    EXPECT_EQ(grant.windowPatterns.front().text(), "main");
    EXPECT_TRUE(grant.webviewPatterns.empty()) << key;
    EXPECT_FALSE(grant.scopeId.has_value()) << key;
  }
  EXPECT_EQ(granted, expansion);
  EXPECT_TRUE(table().denied.empty());
  EXPECT_TRUE(table().commandScopes.empty());
  EXPECT_TRUE(table().globalScopes.empty());
  EXPECT_FALSE(table().checkAppCommands);
}

TEST(GrantTable, OnlyDefaultSetCommandsAreGranted) {
  const std::pair<std::string_view, bool> keys[] = {
      {"plugin:window|title", true},           {"plugin:window|set_title", false},
      {"plugin:tray|set_title", true},         {"plugin:resources|close", true},
      {"plugin:window|close", false},          {"plugin:window|internal_toggle_maximize", true},
      {"plugin:window|toggle_maximize", false}, {"plugin:window|start_dragging", false},
      {"plugin:webview|webview_position", true}, {"plugin:webview|set_webview_position", false},
      {"plugin:app|app_show", false},          {"plugin:menu|is_enabled", true},
  };
  // find gives nullptr for a missing key. Setters and commands outside the default sets stay
  // ungranted, while their listed getters are allowed.
  for (const auto& [key, granted] : keys) EXPECT_EQ(table().allowed.find(key) != nullptr, granted) << key;
  // In byte order, the first granted key is plugin:app|bundle_type and the last is
  // plugin:window|title.
  EXPECT_EQ(table().allowed.begin()->first, "plugin:app|bundle_type");
  EXPECT_EQ(std::prev(table().allowed.end())->first, "plugin:window|title");
}

TEST(GrantTable, PatternThatDoesNotCompileFailsAtTheLiteralPosition) {
  auto patterns = same_pattern_for_each_grant("main");
  // Only the last pattern is broken; its unclosed '[' at byte 2 produces the error.
  patterns.back() = "ma[in";
  testing::internal::CaptureStderr();
  std::string message;
  try {
    (void)build_grant_table(patterns);
  } catch (const platform::FatalFailure& failure) {
    message = failure.message();
  }
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(message, std::string{platform::kFailedResultCheck} +
                         ": PatternError { pos: 2, msg: \"unterminated character class\" }");
  // The report carries the fixed position src\main:5:14 rather than a line of this file.
  EXPECT_NE(report.find(") panicked at src\\main:5:14:\n" + message + "\n"), std::string::npos) << report;
}

}  // namespace
}  // namespace orvelle::context
