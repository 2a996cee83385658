/*
 * Tests RequestRouter, which turns a page message into a command answer. It drops messages with a
 * wrong key or from sub-frames. It checks command, address and argument limits. It decides whether
 * the sender page is local, runs the access check and hands the call to the builtin groups or to
 * application commands. The fixture's router gets a callback that stores every call reaching the
 * access check in seen, so tests can tell refusals made before the check from those made after.
 * Further tests pin the builtin groups' command lists, CommandGroup's handler rule, SenderOrigin
 * and the limit constants.
 */
#include "shell/core/bridge/request_router.hpp"

#include <gtest/gtest.h>

#include <set>

#include "fake_host.hpp"
#include "context/permission_groups.hpp"
#include "platform/fatal.hpp"
#include "shell/core/bridge/protocol_names.hpp"
#include "shell/core/groups/group_registry.hpp"
#include "shell/core/run/run.hpp"

namespace orvelle::shell {
namespace {

// Messages must carry this key's text; a key built from no bytes gives a different text and is
// dropped.
const InvokeKey kKey = InvokeKey::from_bytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
constexpr std::string_view kLocal = "trevane://localhost/index.html";
constexpr std::string_view kRemote = "https://dashboard.example/";

// The program's own authority.
const context::AppContext& product_context() {
  // The static keeps the context alive for the whole run, so the accessAuthority pointer handed to
  // each router stays valid.
  static const context::AppContext ctx = context::build_app_context(assets::AssetTable{});
  return ctx;
}

// A call that reached the access check, kept beyond it.
struct Seen {
  std::string command;
  std::string windowLabel;
  std::string webviewLabel;
  // True when the origin is not a RemotePage.
  bool local;
  // Empty for local pages; remote pages record the sender address.
  std::string address;
};

struct RouterFixture : ::testing::Test {
  testing::FakeHost host;
  ShellState state{host};
  // The reference lets tests queue channel data that the router's __CHANNEL__|fetch command later
  // hands out.
  ChannelStore& channels = state.channels;
  std::vector<Seen> seen;

  RouterFixture() {
    host.windows["main"].title = "Orvelle Retail";
    host.windows["main"].innerSize = {1440, 900};
    host.windows["other"].title = "Other";
    host.windows["other"].innerSize = {10, 20};
  }
  RequestRouter router(std::optional<std::string_view> frontend = std::nullopt) {
    return RequestRouter{kKey, frontend, &product_context().accessAuthority,
                         builtin_groups(host, state, {{"Orvelle Retail", "0.1.0", "io.example.app"}, {}}),
                         [this](const context::CommandCall& call) {
                           const auto* remote = std::get_if<context::RemotePage>(&call.origin);
                           seen.push_back({std::string{call.command}, std::string{call.windowLabel},
                                           std::string{call.webviewLabel}, remote == nullptr,
                                           remote ? std::string{remote->address} : std::string{}});
                         }};
  }
  // By default a message carries the right key, comes from the local page and the main window and
  // web view, and is marked top frame by the true field.
  static PageMessage message(std::string_view command, std::string_view args = "{}", std::string_view sender = kLocal,
                             Caller caller = {"main", "main"}) {
    return PageMessage{kKey.text(), command, args, sender, true, caller};
  }
};

// route returns no value at all for dropped messages, not an error answer.
TEST_F(RouterFixture, DropsMessagesWithAnotherKeyOrFromSubFrames) {
  const auto r = router();
  auto wrongKey = message("plugin:window|title");
  const std::string other = InvokeKey::from_bytes({}).text();
  wrongKey.key = other;
  EXPECT_FALSE(r.route(wrongKey).has_value());
  wrongKey.key = "";
  EXPECT_FALSE(r.route(wrongKey).has_value());
  auto subFrame = message("plugin:window|title");
  subFrame.topFrame = false;
  EXPECT_FALSE(r.route(subFrame).has_value());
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

// Refusals by access say "not allowed by ACL". An unknown group gives "plugin X not found", a
// command its group leaves out gives "Command X not found", and bad arguments give argument texts.
// Window labels and command keys are case-sensitive. A channel fetch from a remote page passes the
// access check.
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
      {"coordinate out of range", "plugin:window|monitor_from_point", R"({"x":2147483648,"y":0})", kLocal, "main",
       std::unexpected("the argument x is out of range")},
      {"monitor at a point", "plugin:window|monitor_from_point", R"({"x":-1,"y":5})", kLocal, "main", json(nullptr)},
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
    // The caller's window and web view get the same label.
    const auto reply = r.route(message(c.command, c.args, c.sender, {c.window, c.window}));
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
    (void)r.route(message("plugin:window|title", "{}", sender, {"main", "view"}));
    ASSERT_EQ(seen.size(), 1U) << sender;
    EXPECT_EQ(seen[0].local, local) << sender;
    // The webview label comes from the caller ("view"), separate from the window label.
    EXPECT_EQ(seen[0].address, local ? "" : sender);
    EXPECT_EQ(seen[0].windowLabel, "main");
    EXPECT_EQ(seen[0].webviewLabel, "view");
  }
}

TEST_F(RouterFixture, RefusesArgumentsTooLargeOrTooDeepWithoutParsing) {
  const auto r = router();
  // The two quotes make the text two bytes longer than kMaxArgumentBytes, which the message gives
  // as 8388608.
  const std::string big = "\"" + std::string(bridge::kMaxArgumentBytes, 'a') + "\"";
  EXPECT_EQ(r.route(message("plugin:window|title", big)),
            CommandResult{std::unexpected("the arguments are larger than 8388608 bytes")});
  // 100000 nested brackets are refused at 64 levels without being parsed.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(r.route(message("plugin:window|title", deep)),
            CommandResult{std::unexpected("the arguments are nested deeper than 64 levels")});
  // Brackets inside a JSON string do not count as nesting, so this call gets its normal answer.
  const std::string bracketsInString = "{\"a\":\"" + std::string(1000, '[') + "\"}";
  // The outer optional holds a reply and the inner result is a success.
  EXPECT_TRUE(r.route(message("plugin:window|title", bracketsInString))->has_value());
}

TEST_F(RouterFixture, ChannelFetchHandsOutOnlyTheCallersDataOnce) {
  const auto r = router();
  // queue returns the channel number and ties the data to a window label.
  const auto mine = channels.queue("main", nlohmann::json{{"rows", 3}});
  const auto theirs = channels.queue("other", "secret");
  const std::string mineArgs = R"({"channel":)" + std::to_string(mine) + "}";
  const std::string theirArgs = R"({"channel":)" + std::to_string(theirs) + "}";
  // A caller from another window cannot fetch the data, and the error reads as if the channel were
  // empty.
  EXPECT_EQ(r.route(message("plugin:__CHANNEL__|fetch", theirArgs, kRemote)),
            CommandResult{std::unexpected("channel " + std::to_string(theirs) + " has no data for this web view")});
  EXPECT_EQ(r.route(message("plugin:__CHANNEL__|fetch", mineArgs, kRemote)),
            CommandResult{nlohmann::json::parse(R"({"rows":3})")});
  // A second fetch of the same channel fails because the data is handed out once.
  EXPECT_FALSE(r.route(message("plugin:__CHANNEL__|fetch", mineArgs, kRemote))->has_value());
  EXPECT_EQ(r.route(message("plugin:__CHANNEL__|fetch", theirArgs, kRemote, {"other", "other"})),
            CommandResult{nlohmann::json("secret")});
}

TEST_F(RouterFixture, ToggleMaximizeReachesTheCallersWindow) {
  const auto r = router();
  // With no label argument the command acts on the caller's window, "main", and leaves "other"
  // untouched.
  EXPECT_EQ(r.route(message("plugin:window|internal_toggle_maximize")),
            CommandResult{nlohmann::json(nullptr)});
  EXPECT_TRUE(host.windows["main"].maximized);
  EXPECT_FALSE(host.windows["other"].maximized);
}

TEST(BuiltinGroups, ServeTheManifestsCommandsButAFewInTheirOrder) {
  // What each group leaves out of its manifest group's list, and how many it serves.
  struct Expected {
    std::string_view group;
    std::vector<std::string_view> leftOut;
    std::size_t served;
  };
  // The eight groups come in this order, and the counts pin each list's length.
  const Expected expected[] = {
      {"path", {}, 8},
      {"event", {}, 4},
      {"window", {"activity_name", "scene_identifier", "set_badge_label"}, 75},
      {"webview", {"internal_toggle_devtools"}, 17},
      {"app", {"register_listener", "remove_listener"}, 13},
      {"resources", {}, 1},
      {"image", {}, 5},
      {"menu", {}, 22},
  };
  testing::FakeHost host;
  ShellState state{host};
  const auto groups = builtin_groups(host, state, {});
  // The +1 is the __CHANNEL__ group, which comes last.
  ASSERT_EQ(groups.size(), std::size(expected) + 1);
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& e = expected[i];
    EXPECT_EQ(groups[i].name(), e.group);
    std::vector<std::string_view> wanted;
    // The wanted list is the manifest's "core:<group>" commands minus leftOut, in manifest order.
    for (const auto command : context::group_commands("core:" + std::string{e.group})) {
      if (std::ranges::find(e.leftOut, command) == e.leftOut.end()) wanted.push_back(command);
    }
    EXPECT_EQ(groups[i].commands(), wanted) << e.group;
    EXPECT_EQ(groups[i].commands().size(), e.served) << e.group;
    // served_commands gives the same list by group name and an empty one for an unknown name.
    EXPECT_EQ(served_commands(e.group), wanted) << e.group;
  }
  EXPECT_EQ(groups.back().name(), "__CHANNEL__");
  EXPECT_EQ(groups.back().commands(), std::vector<std::string_view>{"fetch"});
  EXPECT_TRUE(served_commands("nothing").empty());
}

TEST(CommandGroup, AHandlerForACommandItDoesNotServeIsAFatalFailure) {
  CommandGroup group{"window", {"title"}};
  ::testing::internal::CaptureStderr();
  // Giving a handler to a command missing from the group's list is a fatal failure. It throws and
  // writes a panic report naming this file and the mistaken command.
  EXPECT_THROW(group.handle("titel", [](const CheckedCall&) -> CommandResult { return nullptr; }),
               platform::FatalFailure);
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("panicked at tests/unit/shell/router_test.cpp:"), std::string::npos) << report;
  EXPECT_NE(report.find("the command group window does not serve the command titel, which cannot take a handler"),
            std::string::npos)
      << report;
  const nlohmann::json none = nlohmann::json::object();
  // A served command without a handler answers "not implemented"; a command the group does not
  // serve gives no answer.
  EXPECT_EQ(group.run(CheckedCall{"title", none, {}}),
            std::optional{CommandResult{std::unexpected("Command title of plugin window is not implemented by this shell yet")}});
  EXPECT_FALSE(group.run(CheckedCall{"titel", none, {}}).has_value());
}

TEST(SenderOrigin, IsLocalOnTheOwnOriginAndUnderTheFrontEndAddress) {
  struct Case {
    std::optional<std::string_view> frontend;
    std::string_view sender;
    bool local;
  };
  const Case cases[] = {
      {std::nullopt, "trevane://localhost/", true},
      {std::nullopt, "trevane://localhost/deep/page?q#f", true},
      {std::nullopt, "trevane://localhost:80/", false},
      {std::nullopt, "trevane://user@localhost/", false},
      {std::nullopt, "trevane://localhost.evil/", false},
      {std::nullopt, "TREVANE://localhost/", false},
      {std::nullopt, "https://app.example/ui/", false},
      {"https://app.example/ui/", "https://app.example/ui/index.html", true},
      {"https://app.example/ui/", "https://app.example/ui", false},
      {"https://app.example/ui/", "https://app.example/other", false},
      {"https://app.example/ui/", "https://app.example:8443/ui/", false},
      {"https://app.example/ui/", "http://app.example/ui/", false},
      {"https://app.example/ui/", "https://me@app.example/ui/", false},
      {"https://app.example/ui", "https://app.example/ui", true},
      {"https://app.example/ui", "https://app.example/ui/x", true},
      {"https://app.example/ui", "https://app.example/uix", false},
      {"http://localhost:1420", "http://localhost:1420/any", true},
      {"http://localhost:1420", "http://localhost:1421/any", false},
      {"http://localhost:1420", "http://localhost:1420x/any", false},
      {"http://[::1]:3000/", "http://[::1]:3000pp/", false},
      {"http://localhost:1:2/", "http://localhost:1:2/", false},
      {"http://localhost:34463/", "http://localhost:99999/", false},
      {"http://localhost:80x/", "http://localhost:80/", false},
      {"http://localhost:08080/", "http://localhost:8080/", true},
      {"https://", "https:/app.example/", false},
      {"file:///srv/ui/", "file:///srv/ui/index.html", true},
      {"not an address", "not an address", false},
      {std::nullopt, "about:blank", false},
  };
  for (const auto& c : cases) {
    // A remote origin carries the sender text unchanged.
    const context::PageOrigin origin = SenderOrigin{c.frontend}.of(c.sender);
    EXPECT_EQ(std::holds_alternative<context::LocalPage>(origin), c.local) << c.sender << " under " << c.frontend.value_or("-");
    if (const auto* remote = std::get_if<context::RemotePage>(&origin)) {
      EXPECT_EQ(remote->address, c.sender);
    }
  }
}

}  // namespace
}  // namespace orvelle::shell

namespace orvelle::shell {
namespace {

TEST(CallLimits, FollowFromTheLongestCommandKeyAndTheChannelFetch) {
  // "plugin:window|set_visible_on_all_workspaces" and "plugin:webview|set_webview_background_color"
  EXPECT_EQ(context::permission_data::kLongestCommandKey, 43U);
  EXPECT_EQ(bridge::kMaxCommandBytes, 128U);
  // Only the exact channel fetch key gets the 1024-byte limit; a trailing space falls back to the
  // 8 MiB one.
  EXPECT_EQ(bridge::argument_limit("plugin:__CHANNEL__|fetch"), 1024U);
  EXPECT_EQ(bridge::argument_limit("plugin:window|title"), 8U * 1024 * 1024);
  EXPECT_EQ(bridge::argument_limit("plugin:__CHANNEL__|fetch "), 8U * 1024 * 1024);
}

TEST(ParseArguments, ANulEndsNoText) {
  using namespace std::string_view_literals;
  EXPECT_EQ(parse_arguments("{}\0 not json ]]"sv), std::unexpected("the arguments are not JSON"));
  EXPECT_EQ(parse_arguments("{}\0"sv), std::unexpected("the arguments are not JSON"));
  EXPECT_EQ(parse_arguments(R"({"a":"\u0000"})"), nlohmann::json({{"a", "\0"sv}}));
}

TEST_F(RouterFixture, RefusesTextsBeyondTheLimitsOfTheirCommandAfterTheAccessCheck) {
  using bridge::ArgumentText;
  // The pad makes the text more than 1024 bytes, over the channel fetch limit though far under the
  // general one.
  const std::string fetchArgs = R"({"channel":1,"pad":")" + std::string(1024, 'x') + "\"}";
  const std::string longest(bridge::kMaxCommandBytes, 'c');
  const std::string longer = longest + "c";
  // farthest is exactly kMaxSenderAddressBytes long (65536 per the message); farther is one byte
  // over.
  const std::string farthest = std::string{kRemote} + std::string(bridge::kMaxSenderAddressBytes - kRemote.size(), 'p');
  const std::string farther = farthest + "p";
  struct Case {
    std::string_view name;
    std::string_view command;
    std::string_view args;
    // ArgumentText says whether the text was carried, left behind as too large, or unreadable.
    ArgumentText text;
    std::string_view sender;
    CommandResult expected;
    bool checked;
  };
  // Argument limits apply after the access check (checked true), so a refused remote call gets the
  // ACL text even if its arguments are too large. Command length, NUL, UTF-8 and address length
  // are refused before the check (checked false). The limits are inclusive: exactly 128 command
  // bytes reach "not found".
  const Case cases[] = {
      {"channel fetch, large", "plugin:__CHANNEL__|fetch", fetchArgs, ArgumentText::Carried, kRemote,
       std::unexpected("the arguments are larger than 1024 bytes"), true},
      {"channel fetch, left behind", "plugin:__CHANNEL__|fetch", "", ArgumentText::TooLarge, kRemote,
       std::unexpected("the arguments are larger than 1024 bytes"), true},
      {"other command, left behind", "plugin:window|title", "", ArgumentText::TooLarge, kLocal,
       std::unexpected("the arguments are larger than 8388608 bytes"), true},
      {"unreadable", "plugin:window|title", "", ArgumentText::Unreadable, kLocal,
       std::unexpected("the arguments are not JSON"), true},
      {"refused before its size", "plugin:window|title", "", ArgumentText::TooLarge, kRemote,
       std::unexpected("Command plugin:window|title not allowed by ACL"), true},
      {"the longest command text", longest, "{}", ArgumentText::Carried, kLocal,
       std::unexpected("Command " + longest + " not found"), true},
      {"a longer one", longer, "{}", ArgumentText::Carried, kRemote,
       std::unexpected("the command is longer than 128 bytes"), false},
      {"NUL in the arguments", "plugin:window|title", std::string_view{"{}\0 not json ]]", 15}, ArgumentText::Carried,
       kLocal, std::unexpected("the arguments are not JSON"), true},
      {"NUL in the command", std::string_view{"plugin:window|title\0trailing", 28}, "{}", ArgumentText::Carried,
       kLocal, std::unexpected("the command holds a NUL character"), false},
      {"a command that is not UTF-8", "plugin:window|\xff", "{}", ArgumentText::Carried, kRemote,
       std::unexpected("the command is not valid UTF-8"), false},
      {"the longest address", "plugin:window|title", "{}", ArgumentText::Carried, farthest,
       std::unexpected("Command plugin:window|title not allowed by ACL"), true},
      {"a longer address", "plugin:window|title", "{}", ArgumentText::Carried, farther,
       std::unexpected("the page's address is longer than 65536 bytes"), false},
  };
  const auto r = router();
  for (const auto& c : cases) {
    seen.clear();
    auto m = message(c.command, c.args, c.sender);
    m.argumentText = c.text;
    EXPECT_EQ(r.route(m), std::optional{c.expected}) << c.name;
    EXPECT_EQ(seen.size(), c.checked ? 1U : 0U) << c.name;
  }
  // The key check comes first, so a wrong key is dropped even when the command is also too long.
  auto wrongKey = message(longer);
  wrongKey.key = "";
  EXPECT_FALSE(r.route(wrongKey).has_value()) << "a wrong key is dropped before anything else";
}

TEST_F(RouterFixture, AnApplicationCommandThatNoPageCanNameIsAFatalFailure) {
  auto r = router();
  ::testing::internal::CaptureStderr();
  // An application command longer than kMaxCommandBytes could never be sent by a page, so
  // registering it is fatal.
  EXPECT_THROW(r.add_app_command(std::string(bridge::kMaxCommandBytes + 1, 'a'),
                                 [](const CheckedCall&) -> CommandResult { return nullptr; }),
               platform::FatalFailure);
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("is longer than any command text that a page can send"), std::string::npos) << report;
  const std::string longest(bridge::kMaxCommandBytes, 'a');
  // A name of exactly the limit registers and routes, and its handler's answer 1 comes back.
  r.add_app_command(longest, [](const CheckedCall&) -> CommandResult { return 1; });
  EXPECT_EQ(r.route(message(longest)), std::optional{CommandResult{1}});
}

}  // namespace
}  // namespace orvelle::shell
