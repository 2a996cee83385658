#include "shell/core/bridge/request_router.hpp"

#include <gtest/gtest.h>

#include <set>

#include "fake_host.hpp"
#include "shell/core/run/app_run.hpp"
#include "shell/core/bridge/protocol_names.hpp"

namespace orvelle::shell {
namespace {

const InvokeKey kKey = InvokeKey::from_bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
constexpr std::string_view kLocal = "trevane://localhost/index.html";
constexpr std::string_view kRemote = "https://dashboard.example/";

// The program's own authority, with every query it is asked recorded.
const context::AppContext& product_context() {
  static const context::AppContext ctx = context::build_app_context(assets::AssetTable{});
  return ctx;
}

AccessCheck recording_access(std::vector<AccessQuery>* seen) {
  return [seen, real = access_check(product_context().accessAuthority)](const AccessQuery& q) {
    seen->push_back(q);
    return real(q);
  };
}

struct RouterFixture : ::testing::Test {
  testing::FakeHost host;
  ShellState state{host};
  ChannelStore& channels = state.channels;
  std::vector<AccessQuery> seen;

  RouterFixture() {
    host.windows["main"].title = "Orvelle Retail";
    host.windows["main"].innerSize = {1440, 900};
    host.windows["other"].title = "Other";
    host.windows["other"].innerSize = {10, 20};
  }
  RequestRouter router(std::optional<std::string> frontend = std::nullopt) {
    return RequestRouter{kKey, std::move(frontend), recording_access(&seen),
                         builtin_groups(host, state, {{"Orvelle Retail", "0.1.0", "io.example.app"}, {}})};
  }
  static BridgeMessage message(std::string_view command, std::string_view args = "{}",
                               std::string_view sender = kLocal) {
    return BridgeMessage{kKey.text(), command, args, sender, true};
  }
};

TEST_F(RouterFixture, DropsMessagesWithAnotherKeyOrFromSubFrames) {
  const auto r = router();
  auto wrongKey = message("plugin:window|title");
  const std::string other = InvokeKey::from_bytes({}).text();
  wrongKey.key = other;
  EXPECT_FALSE(r.route(wrongKey, {"main", "main"}).has_value());
  wrongKey.key = "";
  EXPECT_FALSE(r.route(wrongKey, {"main", "main"}).has_value());
  auto subFrame = message("plugin:window|title");
  subFrame.topFrame = false;
  EXPECT_FALSE(r.route(subFrame, {"main", "main"}).has_value());
  EXPECT_TRUE(seen.empty()) << "a dropped message reaches no access check";
}

struct RouteCase {
  std::string_view name;
  std::string_view command;
  std::string_view args;
  std::string_view sender;
  std::string_view window;
  CommandResult expected;
};

TEST_F(RouterFixture, AnswersEachRoadWithItsText) {
  using nlohmann::json;
  const RouteCase cases[] = {
      {"granted local query", "plugin:window|title", "{}", kLocal, "main", json("Orvelle Retail")},
      {"remote page refused", "plugin:window|title", "{}", kRemote, "main",
       std::unexpected("Command plugin:window|title not allowed by ACL")},
      {"other window label refused", "plugin:window|title", "{}", kLocal, "Main",
       std::unexpected("Command plugin:window|title not allowed by ACL")},
      {"lookalike origin is remote", "plugin:window|title", "{}", "trevane://localhost.evil/", "main",
       std::unexpected("Command plugin:window|title not allowed by ACL")},
      {"group not registered", "plugin:tray|new", "{}", kLocal, "main", std::unexpected("plugin tray not found")},
      {"window lacks activity_name", "plugin:window|activity_name", "{}", kLocal, "main",
       std::unexpected("Command activity_name not found")},
      {"app lacks register_listener", "plugin:app|register_listener", "{}", kLocal, "main",
       std::unexpected("Command register_listener not found")},
      {"webview lacks internal_toggle_devtools", "plugin:webview|internal_toggle_devtools", "{}", kLocal, "main",
       std::unexpected("Command internal_toggle_devtools not found")},
      {"image decoding not built", "plugin:image|from_bytes", "{}", kLocal, "main",
       std::unexpected("Command from_bytes is supported only when ICO or PNG image decoding is part of the "
                       "build, which it is not")},
      {"granted command outside the default set", "plugin:window|set_title", "{}", kLocal, "main",
       std::unexpected("Command plugin:window|set_title not allowed by ACL")},
      {"lookalike key", "plugin:window|Title", "{}", kLocal, "main",
       std::unexpected("Command plugin:window|Title not allowed by ACL")},
      {"application command without handler", "greet", "{}", kLocal, "main",
       std::unexpected("Command greet not found")},
      {"application command from remote", "greet", "{}", kRemote, "main",
       std::unexpected("Command greet not allowed by ACL")},
      {"app version", "plugin:app|version", "{}", kLocal, "main", json("0.1.0")},
      {"shell version", "plugin:app|trevane_version", "{}", kLocal, "main", json("0.1.0")},
      {"not bundled", "plugin:app|bundle_type", "{}", kLocal, "main", json(nullptr)},
      {"inner size of caller", "plugin:window|inner_size", "{}", kLocal, "main",
       json({{"width", 1440}, {"height", 900}})},
      {"inner size by label", "plugin:window|inner_size", R"({"label":"other"})", kLocal, "main",
       json({{"width", 10}, {"height", 20}})},
      {"unknown window", "plugin:window|inner_size", R"({"label":"nope"})", kLocal, "main",
       std::unexpected("window \"nope\" not found")},
      {"label of wrong type", "plugin:window|inner_size", R"({"label":7})", kLocal, "main",
       std::unexpected("the argument label must be a string")},
      {"window list", "plugin:window|get_all_windows", "{}", kLocal, "main", json({"main", "other"})},
      {"missing coordinates", "plugin:window|monitor_from_point", R"({"x":1})", kLocal, "main",
       std::unexpected("the argument y must be a number")},
      {"arguments not JSON", "plugin:window|title", "{nope", kLocal, "main",
       std::unexpected("the arguments are not JSON")},
      {"webview size", "plugin:webview|webview_size", "{}", kLocal, "main", json({{"width", 1440}, {"height", 900}})},
      {"channel fetch of nothing", "plugin:__CHANNEL__|fetch", R"({"channel":99})", kRemote, "main",
       std::unexpected("channel 99 has no data for this web view")},
      {"channel fetch without number", "plugin:__CHANNEL__|fetch", R"({"channel":"1"})", kRemote, "main",
       std::unexpected("the argument channel must be a channel number")},
  };
  const auto r = router();
  for (const auto& c : cases) {
    const auto reply = r.route(message(c.command, c.args, c.sender), {c.window, c.window});
    ASSERT_TRUE(reply.has_value()) << c.name;
    EXPECT_EQ(*reply, c.expected) << c.name;
  }
}

TEST_F(RouterFixture, DecidesLocalByTheSendingDocumentAndPassesTheCallerOn) {
  const auto r = router("https://app.example/ui/");
  for (const auto& [sender, local] : std::initializer_list<std::pair<std::string_view, bool>>{
           {kLocal, true},
           {"trevane://localhost/deep/page?q#f", true},
           {"https://app.example/ui/index.html", true},
           {"https://app.example/other", false},
           {"https://app.example:8443/ui/", false},
           {kRemote, false},
           {"about:blank", false},
           {"not an address", false}}) {
    seen.clear();
    (void)r.route(message("plugin:window|title", "{}", sender), {"main", "view"});
    ASSERT_EQ(seen.size(), 1U) << sender;
    EXPECT_EQ(seen[0].local, local) << sender;
    EXPECT_EQ(seen[0].address, sender);
    EXPECT_EQ(seen[0].windowLabel, "main");
    EXPECT_EQ(seen[0].webviewLabel, "view");
  }
}

TEST_F(RouterFixture, RefusesArgumentsTooLargeOrTooDeepWithoutParsing) {
  const auto r = router();
  const std::string big = "\"" + std::string(bridge::kMaxArgumentBytes, 'a') + "\"";
  EXPECT_EQ(r.route(message("plugin:window|title", big), {"main", "main"}),
            CommandResult{std::unexpected("the arguments are larger than 8388608 bytes")});
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(r.route(message("plugin:window|title", deep), {"main", "main"}),
            CommandResult{std::unexpected("the arguments are nested deeper than 64 levels")});
  const std::string bracketsInString = "{\"a\":\"" + std::string(1000, '[') + "\"}";
  EXPECT_TRUE(r.route(message("plugin:window|title", bracketsInString), {"main", "main"})->has_value());
}

TEST_F(RouterFixture, ChannelFetchHandsOutOnlyTheCallersDataOnce) {
  const auto r = router();
  const auto mine = channels.queue("main", nlohmann::json{{"rows", 3}});
  const auto theirs = channels.queue("other", "secret");
  const std::string mineArgs = R"({"channel":)" + std::to_string(mine) + "}";
  const std::string theirArgs = R"({"channel":)" + std::to_string(theirs) + "}";
  EXPECT_EQ(r.route(message("plugin:__CHANNEL__|fetch", theirArgs, kRemote), {"main", "main"}),
            CommandResult{std::unexpected("channel " + std::to_string(theirs) + " has no data for this web view")});
  EXPECT_EQ(r.route(message("plugin:__CHANNEL__|fetch", mineArgs, kRemote), {"main", "main"}),
            CommandResult{nlohmann::json::parse(R"({"rows":3})")});
  EXPECT_FALSE(r.route(message("plugin:__CHANNEL__|fetch", mineArgs, kRemote), {"main", "main"})->has_value());
  EXPECT_EQ(r.route(message("plugin:__CHANNEL__|fetch", theirArgs, kRemote), {"other", "other"}),
            CommandResult{nlohmann::json("secret")});
}

TEST_F(RouterFixture, ToggleMaximizeReachesTheCallersWindow) {
  const auto r = router();
  EXPECT_EQ(r.route(message("plugin:window|internal_toggle_maximize"), {"main", "main"}),
            CommandResult{nlohmann::json(nullptr)});
  EXPECT_TRUE(host.windows["main"].maximized);
  EXPECT_FALSE(host.windows["other"].maximized);
}

TEST(BuiltinGroups, AreRegisteredInOrderWithTheCommandsTheyServe) {
  std::vector<std::string> names;
  std::size_t total = 0;
  for (const auto& g : builtin_group_commands()) {
    names.emplace_back(g.name);
    total += g.commands.size();
    EXPECT_TRUE(std::ranges::is_sorted(g.commands)) << g.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"path", "event", "window", "webview", "app", "resources", "image",
                                             "menu"}));
  EXPECT_EQ(total, 8U + 4U + 75U + 17U + 13U + 1U + 5U + 22U);
  testing::FakeHost host;
  ShellState state{host};
  const auto groups = builtin_groups(host, state, {});
  ASSERT_EQ(groups.size(), 9U);
  EXPECT_EQ(groups.back().name(), "__CHANNEL__");
  EXPECT_TRUE(groups.back().serves("fetch"));
}

}  // namespace
}  // namespace orvelle::shell
