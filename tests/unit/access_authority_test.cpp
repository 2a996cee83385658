/*
 * Checks how resolve_access answers a command call against an AccessAuthority built from
 * permission groups and a grant table. Each Case gives a command, the calling window's and web
 * view's labels and the page's origin, and check turns the decision into either a refusal with its
 * fixed message or a count of the grants that counted. The program's own table is built once and
 * shared. A hand-built table reaches remote grants, web-view patterns, denied entries and checked
 * application commands. A last test checks what the authority keeps of its inputs and that it adds
 * one scope cache per command scope.
 */
#include "context/access_authority.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context/permission_groups.hpp"

namespace orvelle::context {
namespace {

// The remote origin tried against the program's table: every granted command is refused to it,
// while the channel fetch still passes with zero grants.
constexpr std::string_view kDashboard = "https://dashboard.orvelle-retail.example/";

const AccessAuthority& program_authority() {
  // A function-local static, so the program's table is built on the first call only and every
  // later test reads the same authority; each of its grants names the window pattern "main".
  static const AccessAuthority authority{build_permission_groups(),
                                         build_grant_table(same_pattern_for_each_grant("main"))};
  return authority;
}

// A call and what the check answers: the number of counting grants, or nothing for a refusal.
struct Case {
  std::string_view name;
  std::string_view command;
  std::string_view window;
  std::string_view webview;
  PageOrigin origin;
  // A present zero is not a refusal: the channel fetch and unchecked application commands pass
  // with no grant counted.
  std::optional<std::size_t> grants;
};

void check(const AccessAuthority& authority, const Case& c) {
  SCOPED_TRACE(c.name);
  const AccessDecision decision = resolve_access(authority, {c.command, c.window, c.webview, c.origin});
  if (!c.grants) {
    ASSERT_FALSE(decision.has_value());
    // The refusal's text is built from the command itself, e.g. "plugin:window|title" gives
    // "Command plugin:window|title not allowed by ACL".
    EXPECT_EQ(decision.error().message, "Command " + std::string{c.command} + " not allowed by ACL");
    return;
  }
  // Streams the refusal's message, so an unexpected refusal shows its reason in the failure.
  ASSERT_TRUE(decision.has_value()) << decision.error().message;
  EXPECT_EQ(decision->size(), *c.grants);
}

TEST(AccessResolution, ProgramTable) {
  const PageOrigin local = LocalPage{};
  const PageOrigin remote = RemotePage{kDashboard};
  // Only the window label is matched here, so any web-view label passes in "main". Near misses of
  // a granted key ("Title", "titles", a trailing space) are refused, so keys match exactly.
  // "Plugin:" with a capital is read as an application command, which this table does not check,
  // so a local page gets zero grants.
  const Case cases[] = {
      {"dashboard is refused a granted command", "plugin:window|title", "main", "main", remote, {}},
      {"local page in main passes", "plugin:window|title", "main", "main", local, 1},
      {"any web-view label in main", "plugin:window|title", "main", "inner", local, 1},
      {"window label compares case-sensitively", "plugin:window|title", "Main", "main", local, {}},
      {"other window, web view named main", "plugin:window|title", "settings", "main", local, {}},
      {"ungranted window set_title", "plugin:window|set_title", "main", "main", local, {}},
      {"ungranted webview_close", "plugin:webview|webview_close", "main", "main", local, {}},
      {"tray key is granted", "plugin:tray|new", "main", "main", local, 1},
      {"tray key from the dashboard", "plugin:tray|new", "main", "main", remote, {}},
      {"later letter in other case", "plugin:window|Title", "main", "main", local, {}},
      {"one extra character", "plugin:window|titles", "main", "main", local, {}},
      {"one trailing space", "plugin:window|title ", "main", "main", local, {}},
      {"bare group prefix", "plugin:window|", "main", "main", local, {}},
      {"channel fetch from the dashboard", kChannelFetchCommand, "main", "main", remote, 0},
      {"channel fetch from a local page elsewhere", kChannelFetchCommand, "other", "other", local, 0},
      {"near channel fetch from the dashboard", "plugin:__CHANNEL__|fetch2", "main", "main", remote, {}},
      {"application command, local page", "greet", "main", "main", local, 0},
      {"application command, local page elsewhere", "greet", "other", "other", local, 0},
      {"application command, dashboard", "greet", "main", "main", remote, {}},
      {"capitalised prefix is an application command", "Plugin:window|title", "main", "main", local, 0},
      {"capitalised prefix from the dashboard", "Plugin:window|title", "main", "main", remote, {}},
  };
  for (const Case& c : cases) check(program_authority(), c);
}

// Dereferences the compile result unchecked; every pattern text given in these tests compiles.
LabelPattern pattern(std::string_view text) { return *LabelPattern::compile(text); }

CommandGrant local_grant(std::vector<LabelPattern> windows, std::vector<LabelPattern> webviews = {}) {
  // A grant for local pages with the given label patterns and its last member left empty.
  return CommandGrant{LocalOrigin{}, std::move(windows), std::move(webviews), std::nullopt};
}

std::vector<CommandGrant> one(CommandGrant grant) {
  std::vector<CommandGrant> grants;
  grants.push_back(std::move(grant));
  return grants;
}

// Rules the program's own table does not exercise: remote grants, web-view patterns, denied entries and
// the application commands' switch.
TEST(AccessResolution, GeneralRules) {
  GrantTable table;
  auto dashboard = std::make_shared<const platform::GlobPattern>(pattern("https://dash.example/*"));
  table.allowed.insert("plugin:x|remote", one(CommandGrant{RemoteOrigin{dashboard, "https://dash.example/*"},
                                                           {pattern("*")}, {}, std::nullopt}));
  // Either label may match: window "aux" fails "main", but web view "panel-1" matches "panel-*",
  // so the call passes.
  table.allowed.insert("plugin:x|panel", one(local_grant({pattern("main")}, {pattern("panel-*")})));
  std::vector<CommandGrant> two = one(local_grant({pattern("main")}));
  // Two grants on one key: window "mine" matches only "m*", giving a count of 1, while "main"
  // matches both for 2.
  two.push_back(local_grant({pattern("m*")}));
  table.allowed.insert("plugin:x|two", std::move(two));
  table.allowed.insert("plugin:x|guarded", one(local_grant({pattern("*")})));
  // The denied entry wins where it covers the call: window "main" is refused although the allowed
  // "*" covers it, while "aux" passes with one grant.
  table.denied.insert("plugin:x|guarded", one(local_grant({pattern("main")})));
  table.allowed.insert("greet", one(local_grant({pattern("main")})));
  // With application commands checked, "greet" needs a grant of its own, and "farewell", which has
  // no entry, is refused.
  table.checkAppCommands = true;
  const AccessAuthority authority{GroupMap{}, std::move(table)};

  const PageOrigin local = LocalPage{};
  const Case cases[] = {
      {"remote grant, matching address", "plugin:x|remote", "w", "v", RemotePage{"https://dash.example/home"}, 1},
      {"remote grant, other address", "plugin:x|remote", "w", "v", RemotePage{"https://evil.example/"}, {}},
      {"remote grant, local page", "plugin:x|remote", "w", "v", local, {}},
      {"web-view pattern in another window", "plugin:x|panel", "aux", "panel-1", local, 1},
      {"neither label matches", "plugin:x|panel", "aux", "side", local, {}},
      {"only the grants that count", "plugin:x|two", "mine", "v", local, 1},
      {"both grants count", "plugin:x|two", "main", "v", local, 2},
      {"denied entry covers the call", "plugin:x|guarded", "main", "v", local, {}},
      {"denied entry does not cover the call", "plugin:x|guarded", "aux", "v", local, 1},
      {"checked application command, granted", "greet", "main", "v", local, 1},
      {"checked application command, other window", "greet", "aux", "v", local, {}},
      {"checked application command without grant", "farewell", "main", "v", local, {}},
  };
  for (const Case& c : cases) check(authority, c);
}

TEST(AccessAuthority, TakesGroupsAndTableOverAndAddsOneCachePerScope) {
  const AccessAuthority& authority = program_authority();
  // The authority keeps every group and every allowed key it is handed; with no command scopes it
  // makes no caches, and the global scope cache starts unresolved.
  EXPECT_EQ(authority.groups().size(), kGroupCount);
  EXPECT_EQ(authority.allowed().size(), kGrantCount);
  EXPECT_TRUE(authority.commandScopeCaches().empty());
  EXPECT_FALSE(authority.globalScopeCache().resolved.has_value());

  GrantTable table;
  // Two scope entries under keys 7 and 9 must give two caches under the same keys.
  table.commandScopes.emplace(7, ScopeEntry{});
  table.commandScopes.emplace(9, ScopeEntry{});
  const AccessAuthority scoped{GroupMap{}, std::move(table)};
  EXPECT_EQ(scoped.commandScopeCaches().size(), 2U);
  EXPECT_TRUE(scoped.commandScopeCaches().contains(9));
}

}  // namespace
}  // namespace orvelle::context
