// What a page's calls may carry, and what the shell does with calls beyond it: refused in the web process
// before they cross, with a clear error, while the window goes on answering.

#include <gtest/gtest.h>

#include "harness.hpp"
#include "shell/core/bridge/protocol_names.hpp"
#include "shell/gtk/run/native_access.hpp"

namespace orvelle::shell::testing {
namespace {

using nlohmann::json;

// Runs the shell with one or two windows and checks how the page bridge answers calls beyond a
// limit: command text holding NUL, lone surrogates or more than 128 bytes, keys of the wrong
// length, document addresses that are too long, arguments over their command's limit, and more
// bytes in flight than a web view may hold. CrossingSizes hooks every web view's
// user-message-received signal, so a test can count which invoke messages reached the UI process
// and how large their arguments were. Each test builds it after wait_loaded and reads it once its
// calls have settled. RecordingAccess collects the calls that reached an access check, and settled
// sends a batch of calls at once and returns each result as text, in call order.
constexpr std::string_view kPage = "<!doctype html><html><head><title>page</title></head><body>page</body></html>";
const std::map<std::string, std::string> kOwnPages{{"index.html", std::string{kPage}}};

// The settled calls of `calls`, a JS expression of an array of [command, arguments] pairs made in the page,
// all sent at once: "resolved: " + value or the error text, in the order of the calls.
json settled(WebKitWebView* view, const std::string& calls) {
  // The calls text is spliced in as source, so it may be any JS expression that builds the array.
  // allSettled keeps the results in call order whatever order the answers come in. A fulfilled
  // value is JSON-stringified, so a resolved string keeps its quotes, as in resolved: "Orvelle
  // Retail", while a rejection shows only String(reason), the error text.
  return start_js(view, "const calls = " + calls + R"js(;
    const settled = await Promise.allSettled(calls.map(([command, args]) => window.__SHELL_BRIDGE__.invoke(command, args)));
    return settled.map((s) => s.status === 'fulfilled' ? 'resolved: ' + JSON.stringify(s.value) : String(s.reason));)js")
      .outcome(kHeavyScript);
}

// The size of each invoke message's arguments that reaches the UI process, seen before any handler.
class CrossingSizes {
 public:
  // Member order matters here: signal_ is declared before hook_, so it is set before the hook is
  // added with it. Detail 0 means the hook sees every emission, on any web view of the run.
  CrossingSizes()
      : signal_(g_signal_lookup("user-message-received", WEBKIT_TYPE_WEB_VIEW)),
        hook_(g_signal_add_emission_hook(signal_, 0, &CrossingSizes::on_message, this, nullptr)) {}
  // The hook holds this as its data, so it is removed before the object goes; for the same reason
  // the class can be neither copied nor assigned.
  ~CrossingSizes() { g_signal_remove_emission_hook(signal_, hook_); }
  CrossingSizes(const CrossingSizes&) = delete;
  CrossingSizes& operator=(const CrossingSizes&) = delete;

  // One entry for each invoke message, in arrival order: the serialized size of its arguments
  // child. A call that crosses without its arguments shows as 0.
  std::vector<std::size_t> sizes;

 private:
  // values[0] is the emitting web view and values[1] the user message. Returning TRUE keeps the
  // hook installed, because GLib removes an emission hook that returns FALSE.
  static gboolean on_message(GSignalInvocationHint*, guint count, const GValue* values, gpointer self) {
    if (count < 2) return TRUE;
    auto* message = WEBKIT_USER_MESSAGE(g_value_get_object(&values[1]));
    GVariant* parameters = webkit_user_message_get_parameters(message);
    // Replies and other messages are skipped, and so is an invoke message whose parameters are
    // missing or of another shape.
    if (webkit_user_message_get_name(message) == bridge::kInvokeMessage && parameters &&
        g_variant_is_of_type(parameters, G_VARIANT_TYPE(bridge::kInvokeSignature.data()))) {
      // Child 2 of the invoke tuple holds the arguments. g_variant_get_child_value returns a new
      // reference, which is why it is unreffed after the size is read.
      GVariant* arguments = g_variant_get_child_value(parameters, 2);
      static_cast<CrossingSizes*>(self)->sizes.push_back(g_variant_get_size(arguments));
      g_variant_unref(arguments);
    }
    return TRUE;
  }
  guint signal_;
  gulong hook_;
};

TEST(Limits, ACommandTextThatNamesNoCommandIsRefusedBeforeItCrosses) {
  struct Case {
    std::string command;  // a JS expression
    std::string expected;
  };
  // The lone surrogates are a trailing high one, a leading low one, and a low one placed before a
  // high one, so neither of those two can pair. 'é'.repeat(65) is only 65 characters but 130 UTF-8
  // bytes, so it is over 128. The 64 MiB text must get the same short answer.
  const Case refused[] = {
      {R"('plugin:window|title\u0000trailing')", "the command holds a NUL character"},
      {R"('\u0000')", "the command holds a NUL character"},
      {R"('plugin:window|title\ud800')", "the command is not valid UTF-16: it holds a lone surrogate"},
      {R"('\udc00plugin:window|title')", "the command is not valid UTF-16: it holds a lone surrogate"},
      {R"('plugin:window|ti\ude00\ud83dtle')", "the command is not valid UTF-16: it holds a lone surrogate"},
      {"'x'.repeat(129)", "the command is longer than 128 bytes"},
      {"'\u00e9'.repeat(65)", "the command is longer than 128 bytes"},
      {"'x'.repeat(64 * 1024 * 1024)", "the command is longer than 128 bytes"},
  };
  const Case answered[] = {
      {"'plugin:window|title'", R"(resolved: "Orvelle Retail")"},
      {"'x'.repeat(128)", "Command " + std::string(128, 'x') + " not found"},
      {R"('plugin:w\u00efndow|t\ud83d\ude00')", "Command plugin:w\u00efndow|t\U0001F600 not allowed by ACL"},
      {R"('\ud83d\ude00\u00e9')", "Command \U0001F600\u00e9 not found"},
  };
  RecordingAccess access;
  ASSERT_TRUE(run_shell(plan({window("main", "trevane://localhost/")}, kOwnPages, access), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    CrossingSizes crossing;
    for (const auto& c : refused)
      EXPECT_EQ(settled(view, "[[" + c.command + ", {}]]"), json::array({c.expected})) << c.command;
    // This is checked before the answered cases run, so every size recorded up to this point would
    // have come from a refused command.
    EXPECT_TRUE(crossing.sizes.empty()) << "no refused command text crossed into the UI process";
    for (const auto& c : answered)
      EXPECT_EQ(settled(view, "[[" + c.command + ", {}]]"), json::array({c.expected})) << c.command;
    // Only calls that crossed reach the access check: one entry for each answered case and none
    // for the refused ones.
    EXPECT_EQ(access.seen.size(), std::size(answered));
  }));
}

TEST(Limits, AKeyOfAnotherLengthThanTheKeysStaysInTheWebProcess) {
  struct Case {
    std::string key;
    std::size_t crossing;
  };
  // A wrong key of the key's length crosses, and the shell drops it; any other is dropped before it crosses.
  const Case cases[] = {
      {InvokeKey::from_bytes({7}).text(), 1},
      {std::string(InvokeKey::kTextLength - 1, 'a'), 0},
      {std::string(InvokeKey::kTextLength + 1, 'a'), 0},
      {std::string(1024 * 1024, 'a'), 0},
  };
  // The key is a builder setting, so each case starts a shell of its own.
  for (const auto& c : cases) {
    RecordingAccess access;
    BuilderSettings settings;
    settings.startupScriptKey = c.key;
    ASSERT_TRUE(run_shell(
        plan({window("main", "trevane://localhost/")}, kOwnPages, access),
        [&](RunningApp& app) {
          WebKitWebView* view = gtk::native_webview(app, "main");
          wait_loaded(view);
          CrossingSizes crossing;
          // A dropped call is never answered, so it is still pending when the wait ends. The key's
          // size is printed to tell the cases apart.
          EXPECT_EQ(invoke(view, "plugin:window|title", json::object(), 5), json({{"state", "pending"}}))
              << c.key.size();
          // Only the case whose key has the right text length crosses, once. Every case is then
          // dropped before any access check.
          EXPECT_EQ(crossing.sizes.size(), c.crossing) << c.key.size();
          EXPECT_TRUE(access.seen.empty()) << c.key.size();
        },
        std::move(settings)));
  }
}

TEST(Limits, ADocumentWhoseAddressIsLongerThanACallCarriesIsRefusedInTheWebProcess) {
  RecordingAccess access;
  ASSERT_TRUE(run_shell(plan({window("main", "trevane://localhost/")}, kOwnPages, access), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    const std::string base = "trevane://localhost/index.html#";
    const json admitted = json({{"state", "resolved"}, {"value", "Orvelle Retail"}});
    // base plus the 'f' padding is exactly kMaxSenderAddressBytes long, the longest address that
    // is still admitted. The fragment keeps the same served page.
    load(view, base + std::string(bridge::kMaxSenderAddressBytes - base.size(), 'f'));
    EXPECT_EQ(invoke(view, "plugin:window|title"), admitted) << "the longest address a call carries";
    // A document of its own, not a move within the one before.
    load(view, "trevane://localhost/");
    // One byte more than the limit. The rejection text names 65536 bytes, and the call must not
    // cross.
    load(view, base + std::string(bridge::kMaxSenderAddressBytes + 1 - base.size(), 'f'));
    CrossingSizes crossing;
    EXPECT_EQ(invoke(view, "plugin:window|title"),
              json({{"state", "rejected"}, {"error", "the page's address is longer than 65536 bytes"}}));
    EXPECT_TRUE(crossing.sizes.empty());
    // Once the window is back on a short address, calls are admitted again: the refusal follows
    // the document, not the web view.
    load(view, "trevane://localhost/");
    EXPECT_EQ(invoke(view, "plugin:window|title"), admitted);
  }));
}

TEST(Limits, ARemotePageGetsItsCommandEchoedWhole) {
  LoopbackServer dashboard;
  dashboard.page("/", std::string{kPage});
  RecordingAccess access;
  ASSERT_TRUE(run_shell(plan({window("main", dashboard.root())}, kOwnPages, access), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    // The non-ASCII command is echoed unchanged in the ACL refusal, while the 256 MiB command gets
    // the short length error instead.
    EXPECT_EQ(settled(view, R"([['plugin:w\u00efndow|\ud83d\ude00', {}], ['x'.repeat(256 * 1024 * 1024), {}]])"),
              json::array({"Command plugin:w\u00efndow|\U0001F600 not allowed by ACL",
                           "the command is longer than 128 bytes"}));
  }));
}

TEST(Limits, ArgumentsBeyondTheirCommandsLimitStayInTheWebProcess) {
  LoopbackServer dashboard;
  dashboard.page("/", std::string{kPage});
  RecordingAccess access;
  ASSERT_TRUE(run_shell(
      plan({window("main", "trevane://localhost/"), window("remote", dashboard.root())}, kOwnPages, access),
      [&](RunningApp& app) {
        WebKitWebView* remote = gtk::native_webview(app, "remote");
        WebKitWebView* local = gtk::native_webview(app, "main");
        wait_loaded(remote);
        wait_loaded(local);
        CrossingSizes crossing;
        // The remote view's fetch calls have a 1024-byte limit. The bare fetch crosses and is
        // answered by the channel. The 9 MiB title call is answered with the ACL refusal rather
        // than a size error, yet it still crosses, with no arguments.
        EXPECT_EQ(settled(remote, R"([
                            ['plugin:__CHANNEL__|fetch', {channel: 99}],
                            ['plugin:__CHANNEL__|fetch', {channel: 99, padding: 'x'.repeat(1000)}],
                            ['plugin:__CHANNEL__|fetch', {channel: 99, padding: 'x'.repeat(16 * 1024 * 1024)}],
                            ['plugin:window|title', {padding: 'x'.repeat(9 * 1024 * 1024)}]])"),
                  json::array({"channel 99 has no data for this web view", "the arguments are larger than 1024 bytes",
                               "the arguments are larger than 1024 bytes",
                               "Command plugin:window|title not allowed by ACL"}));
        // Local calls have the 8 MiB limit. é takes 2 bytes in UTF-8, so 4 Mi of them already
        // reach 8 MiB before the object around them is counted.
        EXPECT_EQ(settled(local, R"([
                            ['plugin:window|title', {padding: 'x'.repeat(8 * 1024 * 1024 - 20)}],
                            ['plugin:window|title', {padding: 'x'.repeat(8 * 1024 * 1024)}],
                            ['plugin:window|title', {padding: '\u00e9'.repeat(4 * 1024 * 1024)}]])"),
                  json::array({R"(resolved: "Orvelle Retail")", "the arguments are larger than 8388608 bytes",
                               "the arguments are larger than 8388608 bytes"}));
        // Every call of both batches crosses: the four remote calls first (indices 0 to 3), then
        // the three local ones (4 to 6), since the remote batch settles first.
        ASSERT_EQ(crossing.sizes.size(), 7U);
        const std::vector<std::size_t> smallCalls{crossing.sizes[1], crossing.sizes[2], crossing.sizes[3],
                                                  crossing.sizes[5], crossing.sizes[6]};
        EXPECT_EQ(smallCalls, std::vector<std::size_t>(5, 0)) << "only calls within their limit carry their arguments";
        // The 8 MiB - 20 x's plus the 14 bytes of {"padding":""} make 8388602 bytes, the 8 MiB - 6
        // expected here.
        EXPECT_EQ(crossing.sizes[4], 8U * 1024 * 1024 - 6) << "the largest that fits crosses whole";
      }));
}

// From a remote page, whose calls are refused without their arguments being read.
TEST(Limits, CallsBeyondTheBytesInFlightOfAWebViewAreRefused) {
  LoopbackServer dashboard;
  dashboard.page("/", std::string{kPage});
  RecordingAccess access;
  ASSERT_TRUE(run_shell(plan({window("main", dashboard.root())}, kOwnPages, access), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    const std::string refused = "Command plugin:window|title not allowed by ACL";
    // Twenty calls of 4 MiB each are sent together. The remote page is refused by ACL, so admitted
    // calls show the ACL text and calls beyond the byte budget show the in-flight error.
    const json results =
        settled(view, "Array.from({length: 20}, () => ['plugin:window|title', {p: 'x'.repeat(4 * 1024 * 1024)}])");
    ASSERT_EQ(results.size(), 20U) << results;
    std::size_t answered = 0;
    while (answered < results.size() && results[answered] == refused) ++answered;
    EXPECT_GT(answered, 0U) << results;
    EXPECT_LT(answered, 20U) << results;
    for (std::size_t i = answered; i < results.size(); ++i) EXPECT_EQ(results[i], "too many calls in flight") << i;
    // Once the batch has settled, a new 4 MiB call is admitted again, which shows that the
    // answered calls released their bytes.
    EXPECT_EQ(settled(view, "[['plugin:window|title', {p: 'x'.repeat(4 * 1024 * 1024)}]]"), json::array({refused}))
        << "answered calls hold nothing any more";
  }));
}

TEST(Limits, AHundredThousandSmallCallsAtOnceAreAllAnswered) {
  LoopbackServer dashboard;
  dashboard.page("/", std::string{kPage});
  RecordingAccess access;
  ASSERT_TRUE(run_shell(plan({window("main", dashboard.root())}, kOwnPages, access), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    const PageScript flood = start_js(view, R"js(
      const calls = Array.from({length: 100000}, () => window.__SHELL_BRIDGE__.invoke('plugin:app|version'));
      const settled = await Promise.allSettled(calls);
      return [...new Set(settled.map((s) => s.status + ': ' + String(s.reason)))];)js");
    // The set of distinct results must hold a single entry: every call got the ACL refusal, and
    // none was turned away by the in-flight limit.
    EXPECT_EQ(flood.outcome(kHeavyScript), json::array({"rejected: Command plugin:app|version not allowed by ACL"}));
  }));
}

// A call that is refused waits for nothing and holds nothing: it is answered on arrival.
TEST(Limits, AdmittedCallsAreCarriedOutAndAnsweredInTheOrderTheyCame) {
  RecordingAccess access;
  ASSERT_TRUE(run_shell(plan({window("main", "trevane://localhost/")}, kOwnPages, access), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    const json order = start_js(view, R"js(
      const bridge = window.__SHELL_BRIDGE__;
      const large = { padding: 'x'.repeat(1024 * 1024), nested: new Array(100000).fill(0) };
      const calls = [['plugin:window|title', large], ['plugin:window|title', {}], ['plugin:window|set_title', {}],
                     ['plugin:window|inner_size', large], ['plugin:tray|new', {}], ['plugin:window|title', large],
                     ['plugin:app|version', {}]];
      const order = [];
      await Promise.allSettled(calls.map(([command, args], i) =>
        bridge.invoke(command, args).finally(() => order.push(i))));
      return order;)js").outcome(kHeavyScript);
    // Call 2 settles before calls 0 and 1, which were sent ahead of it. Every other call settles
    // in the order it was sent.
    EXPECT_EQ(order, json::array({2, 0, 1, 3, 4, 5, 6}));
    std::vector<std::string> checked;
    for (const auto& seen : access.seen) checked.push_back(seen.command);
    // The access check sees all seven calls, set_title among them, in the order they were sent.
    EXPECT_EQ(checked, (std::vector<std::string>{"plugin:window|title", "plugin:window|title",
                                                 "plugin:window|set_title", "plugin:window|inner_size",
                                                 "plugin:tray|new", "plugin:window|title", "plugin:app|version"}));
  }));
}

// In a child process, which ends as the program does once its last window has closed: the run returns
// with calls still being read and hand-backs still due, and everything the shell started goes cleanly.
TEST(Limits, ClosingTheWindowDuringAFloodEndsTheProcessWithStatusZero) {
  // The threadsafe style re-runs the test binary in the child, so the shell's threads start there
  // afresh.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits with 3 when run_plan returns no value, so only a clean run gives status 0.
  EXPECT_EXIT(
      {
        RecordingAccess access;
        auto builder = Builder::with_defaults();
        builder.settings().onAccessCheck = access.observer();
        builder.settings().onReady = [&](RunningApp& app) {
          WebKitWebView* view = gtk::native_webview(app, "main");
          wait_loaded(view);
          // Not waited for: the window closes while the calls are on their way.
          start_js(view, R"js(
            const dense = { rows: new Array(4 * 1024 * 1024 - 64).fill(0) };
            for (let i = 0; i < 10; ++i) window.__SHELL_BRIDGE__.invoke('plugin:window|title', dense).catch(() => {});
            for (let i = 0; i < 10000; ++i) window.__SHELL_BRIDGE__.invoke('plugin:app|version', {}).catch(() => {});)js");
          // The window is closed only after at least one call has reached the access check, so the
          // close falls in the middle of the flood.
          spin_until([&] { return !access.seen.empty(); }, kHeavyScript);
          gtk_window_close(gtk::native_window(app, "main"));
        };
        const bool ran = run_plan(std::move(builder), plan({window("main", "trevane://localhost/")}, kOwnPages, access)).has_value();
        std::exit(ran ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orvelle::shell::testing
