// The command bridge in a real web view: who may call what, and what a page gets back.

#include <gtest/gtest.h>

#include "harness.hpp"
#include "shell/core/bridge/protocol_names.hpp"
#include "shell/gtk/run/native_access.hpp"

namespace orvelle::shell::testing {
namespace {

using nlohmann::json;

constexpr std::string_view kPage = "<!doctype html><html><head><title>page</title></head><body>page</body></html>";
const std::map<std::string, std::string> kOwnPages{{"index.html", std::string{kPage}}};

json rejected(std::string_view text) { return {{"state", "rejected"}, {"error", text}}; }
json resolved(json value) { return {{"state", "resolved"}, {"value", std::move(value)}}; }

// The dashboard page is served from a loopback server and loaded through test_context, so it is
// remote. Each command is refused by the access list, even "greet", which a local page is told
// does not exist.
TEST(Bridge, RemotePageIsRefusedEveryGrantedCommand) {
  LoopbackServer dashboard;
  dashboard.page("/", std::string{kPage});
  // run_context gives false when the run itself fails, so ASSERT_TRUE separates a broken run from
  // a failed expectation inside the lambda.
  ASSERT_TRUE(run_context(test_context(dashboard.root()), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    EXPECT_EQ(invoke(view, "plugin:window|title"), rejected("Command plugin:window|title not allowed by ACL"));
    EXPECT_EQ(invoke(view, "plugin:app|version"), rejected("Command plugin:app|version not allowed by ACL"));
    EXPECT_EQ(invoke(view, "greet"), rejected("Command greet not allowed by ACL"));
    // The prototype switch is off: the page may still extend the object prototype.
    EXPECT_EQ(js(view, "Object.prototype.extra = 1; return ({}).extra;"), json(1));
    // The refused calls left the view on the dashboard root; no call navigated it away.
    EXPECT_STREQ(webkit_web_view_get_uri(view), dashboard.root().c_str());
  }));
}

// The expected messages come from the context's own grant table, so this test follows that table
// rather than a fixed list.
TEST(Bridge, RemotePageIsRefusedEachOfTheGrantedKeys) {
  LoopbackServer dashboard;
  dashboard.page("/", std::string{kPage});
  auto ctx = test_context(dashboard.root());
  std::vector<std::string> keys;
  json expected = json::array();
  for (const auto& [key, grants] : ctx.accessAuthority.allowed()) {
    keys.push_back(key);
    expected.push_back("Command " + key + " not allowed by ACL");
  }
  // Matching kGrantCount shows the loop saw every grant; an empty table would otherwise pass with
  // an empty array.
  ASSERT_EQ(keys.size(), context::kGrantCount);
  ASSERT_TRUE(run_context(std::move(ctx), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    // Promise.allSettled waits for all calls, where Promise.all would stop at the first rejection.
    // Results keep the order of args.keys, which is the order of expected.
    EXPECT_EQ(js(view, R"js(
      const settled = await Promise.allSettled(args.keys.map((key) => window.__SHELL_BRIDGE__.invoke(key, {})));
      return settled.map((s) => s.status === 'rejected' ? String(s.reason) : 'resolved');)js",
                 {{"keys", keys}}),
              expected);
  }));
}

// Two windows load the same local address, labelled "main" and "Main". Only "main" is admitted, so
// the label compare is case-sensitive.
TEST(Bridge, LocalPageInMainIsAdmittedAndInMainWithCapitalRefused) {
  RecordingAccess access;
  auto second = window("Main", "trevane://localhost/");
  second.settings.title = "Second";
  ASSERT_TRUE(run_shell(plan({window("main", "trevane://localhost/"), second}, kOwnPages, access), [&](RunningApp& app) {
    WebKitWebView* main = gtk::native_webview(app, "main");
    WebKitWebView* capital = gtk::native_webview(app, "Main");
    wait_loaded(main);
    wait_loaded(capital);
    // "Orvelle Retail" and the 1440 by 900 size are what the plan's window gives this page when
    // the call is admitted.
    EXPECT_EQ(invoke(main, "plugin:window|title"), resolved("Orvelle Retail"));
    EXPECT_EQ(invoke(main, "plugin:window|inner_size"), resolved({{"width", 1440}, {"height", 900}}));
    EXPECT_EQ(invoke(capital, "plugin:window|title"), rejected("Command plugin:window|title not allowed by ACL"));
    // An admitted page can reach lookup errors: an unknown plugin yields "plugin tray not found",
    // and an unknown top-level command yields "not found".
    EXPECT_EQ(invoke(main, "plugin:tray|new"), rejected("plugin tray not found"));
    EXPECT_EQ(invoke(main, "greet"), rejected("Command greet not found"));
  }));
}

// The startup script is given a key built from other bytes than the shell's own, so its messages
// carry a key the shell does not accept.
TEST(Bridge, WrongInvokeKeyGetsNoReply) {
  RecordingAccess access;
  BuilderSettings settings;
  settings.startupScriptKey = InvokeKey::from_bytes({9, 9, 9}).text();
  ASSERT_TRUE(run_shell(
      plan({window("main", "trevane://localhost/")}, kOwnPages, access),
      [&](RunningApp& app) {
        WebKitWebView* view = gtk::native_webview(app, "main");
        wait_loaded(view);
        // With the short wait passed last, the promise is still pending, so the shell sent no
        // reply, not even a rejection.
        EXPECT_EQ(invoke(view, "plugin:window|title", json::object(), 5), json({{"state", "pending"}}));
        // RecordingAccess saw nothing, so the message was dropped before any access check.
        EXPECT_TRUE(access.seen.empty()) << "a message with a wrong key reaches no access check";
      },
      std::move(settings)));
}

// Answers the page's calls in place of the shell, with `reply`; nothing answers while `reply` is empty.
class StandInShell {
 public:
  // Blocks every handler already connected to user-message-received, which includes the shell's.
  // g_signal_handler_find returns one match per call, and a blocked handler no longer matches
  // G_SIGNAL_MATCH_UNBLOCKED, so the loop ends.
  explicit StandInShell(WebKitWebView* view) : view_(view) {
    const auto mask = static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED);
    const guint signal = g_signal_lookup("user-message-received", WEBKIT_TYPE_WEB_VIEW);
    while (const gulong shell = g_signal_handler_find(view_, mask, signal, 0, nullptr, nullptr, nullptr)) {
      g_signal_handler_block(view_, shell);
      blocked_.push_back(shell);
    }
    handler_ = g_signal_connect(view_, "user-message-received", G_CALLBACK(&StandInShell::on_message), this);
  }
  ~StandInShell() {
    g_signal_handler_disconnect(view_, handler_);
    for (const gulong shell : blocked_) g_signal_handler_unblock(view_, shell);
  }
  // Copying is deleted because two copies would both disconnect handler_ and unblock the same
  // handlers.
  StandInShell(const StandInShell&) = delete;
  StandInShell& operator=(const StandInShell&) = delete;

  std::function<WebKitUserMessage*()> reply;

 private:
  // Returning FALSE lets the signal go on, but the shell's handlers are blocked, so the message
  // stays unanswered. Returning TRUE after the reply ends the emission.
  static gboolean on_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
    auto* shell = static_cast<StandInShell*>(self);
    if (!shell->reply) return FALSE;
    webkit_user_message_send_reply(message, shell->reply());
    return TRUE;
  }
  WebKitWebView* view_;
  std::vector<gulong> blocked_;
  gulong handler_ = 0;
};

TEST(Bridge, EveryAnswerButTheDropSettlesThePromise) {
  struct Case {
    std::string name;
    std::function<WebKitUserMessage*()> reply;
    json expected;
  };
  // The parameters are made afresh for each reply, which takes them over.
  const auto message = [](const char* name, GVariant* (*parameters)()) -> std::function<WebKitUserMessage*()> {
    return [name, parameters] { return webkit_user_message_new(name, parameters ? parameters() : nullptr); };
  };
  const Case cases[] = {
      {"resolved", message(bridge::kResolveReply.data(), [] { return g_variant_new_string("[1,2]"); }), resolved({1, 2})},
      {"rejected", message(bridge::kRejectReply.data(), [] { return g_variant_new_string("no"); }), rejected("no")},
      {"not JSON", message(bridge::kResolveReply.data(), [] { return g_variant_new_string("{nope"); }),
       rejected("the shell's answer is not JSON")},
      {"unknown name", message("orvelle.other", [] { return g_variant_new_string("x"); }),
       rejected("the shell's answer has an unknown name: orvelle.other")},
      {"not a string", message(bridge::kRejectReply.data(), [] { return g_variant_new_uint32(7); }),
       rejected("the shell's answer cannot be read")},
      {"no parameters", message(bridge::kResolveReply.data(), nullptr), rejected("the shell's answer cannot be read")},
  };
  RecordingAccess access;
  ASSERT_TRUE(run_shell(plan({window("main", "trevane://localhost/")}, kOwnPages, access), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    {
      StandInShell shell{view};
      for (const auto& c : cases) {
        shell.reply = c.reply;
        EXPECT_EQ(invoke(view, "plugin:window|title"), c.expected) << c.name;
      }
      // With no reply set nothing answers. Only the state and the error's prefix are checked,
      // because the rest of the error text is not fixed here.
      shell.reply = {};
      const json unanswered = invoke(view, "plugin:window|title");
      EXPECT_EQ(unanswered.value("state", ""), "rejected") << unanswered;
      EXPECT_TRUE(unanswered.value("error", "").starts_with("the shell did not answer: ")) << unanswered;
      // The drop reply is the one answer that leaves the promise pending, as the test's name says.
      shell.reply = message(bridge::kDropReply.data(), nullptr);
      EXPECT_EQ(invoke(view, "plugin:window|title", json::object(), 5), json({{"state", "pending"}}))
          << "the drop leaves the promise pending";
    }
    EXPECT_TRUE(access.seen.empty()) << "the stand-in answered every call";
    EXPECT_EQ(invoke(view, "plugin:window|title"), resolved("Orvelle Retail")) << "the shell answers again";
  }));
}

// Both windows show the same remote page. Data queued for "main" goes to main once; another web
// view, or a second fetch, gets the "no data" error.
TEST(Bridge, ChannelFetchHandsARemotePageOnlyItsOwnWebViewsData) {
  LoopbackServer dashboard;
  dashboard.page("/", std::string{kPage});
  RecordingAccess access;
  ASSERT_TRUE(run_shell(plan({window("main", dashboard.root()), window("other", dashboard.root())}, kOwnPages, access),
                        [&](RunningApp& app) {
                          WebKitWebView* main = gtk::native_webview(app, "main");
                          WebKitWebView* other = gtk::native_webview(app, "other");
                          wait_loaded(main);
                          wait_loaded(other);
                          // queue returns the channel number, which the page passes as the
                          // "channel" argument and which appears in the error text.
                          const auto channel = app.channels().queue("main", json{{"rows", json::array({1, 2})}});
                          const json args{{"channel", channel}};
                          const std::string none = "channel " + std::to_string(channel) + " has no data for this web view";
                          // other asks first, and its failed fetch leaves the data in place for
                          // main.
                          EXPECT_EQ(invoke(other, "plugin:__CHANNEL__|fetch", args), rejected(none));
                          EXPECT_EQ(invoke(main, "plugin:__CHANNEL__|fetch", args),
                                    resolved({{"rows", json::array({1, 2})}}));
                          // The second fetch from main fails, so a successful fetch takes the data
                          // off the channel.
                          EXPECT_EQ(invoke(main, "plugin:__CHANNEL__|fetch", args), rejected(none));
                        }));
}

// An own-origin frame and a remote frame each report the types of the bridge and the native post.
// Both must be undefined while the top document keeps the bridge.
TEST(Bridge, FramesInsideAPageGetNoBridge) {
  LoopbackServer remote;
  const std::string frame = R"(<!doctype html><script>
    parent.postMessage({ bridge: typeof window.__SHELL_BRIDGE__, post: typeof window.__orvelle_native_post,
                         where: location.protocol }, '*');
  </script>)";
  remote.page("/frame.html", frame);
  // The host page collects every message its frames post into window.reports. The second frame's
  // address is built from the loopback server's root.
  const std::string host = R"(<!doctype html><script>
    window.reports = [];
    addEventListener('message', (e) => window.reports.push(e.data));
  </script><iframe src="trevane://localhost/frame.html"></iframe><iframe src=")" +
                           remote.root() + R"(frame.html"></iframe>)";
  RecordingAccess access;
  ASSERT_TRUE(run_shell(plan({window("main", "trevane://localhost/host.html")},
                             {{"host.html", host}, {"frame.html", frame}}, access),
                        [&](RunningApp& app) {
                          WebKitWebView* view = gtk::native_webview(app, "main");
                          wait_loaded(view);
                          json reports;
                          // Waits for both frames to report; the ASSERT that follows shows the
                          // count if the wait ran out.
                          spin_until([&] {
                            reports = js(view, "return window.reports;");
                            return reports.size() == 2;
                          });
                          ASSERT_EQ(reports.size(), 2U) << reports;
                          for (const auto& r : reports) {
                            EXPECT_EQ(r["bridge"], "undefined") << r;
                            EXPECT_EQ(r["post"], "undefined") << r;
                          }
                          // The top document still has the bridge, so the undefined values come
                          // from the frames and not from a page without a bridge.
                          EXPECT_EQ(js(view, "return typeof window.__SHELL_BRIDGE__.invoke;"), json("function"));
                        }));
}

// What the opener of a window reaches of it, as a hostile dashboard would look: the extension's natives, the
// bridge object, and any own property of the window that names either.
constexpr std::string_view kReach = R"js(
  window.reach = (w) => [typeof w?.__orvelle_native_post, typeof w?.__orvelle_native_subscribe,
                         typeof w?.__SHELL_BRIDGE__,
                         w ? Object.getOwnPropertyNames(w).filter((name) => /orvelle|native|bridge/i.test(name)) : []];
)js";

// Each case runs a fresh shell. The opener opens a window and, before it loads, must reach
// nothing. The third case opens a window with no address and stops after that first check.
TEST(Bridge, AnOpenedWindowsFirstDocumentHoldsNoBridgeFunctionNorDoesItAfterItNavigates) {
  LoopbackServer dashboard;
  dashboard.page("/", std::string{kPage});
  dashboard.page("/next", std::string{kPage});
  const std::map<std::string, std::string> pages{{"index.html", std::string{kPage}}, {"other.html", std::string{kPage}}};
  struct Case {
    std::string opener;
    std::string opened;
  };
  const Case cases[] = {
      {"trevane://localhost/", "trevane://localhost/other.html"},
      {dashboard.root(), dashboard.root() + "next"},
      {dashboard.root(), ""},
  };
  // The order follows window.reach: the post native, the subscribe native, the bridge, then own
  // property names matching the pattern.
  const json nothing = json::array({"undefined", "undefined", "undefined", json::array()});
  // After load the opener sees the bridge object and its own property name, but neither native.
  const json theBridge = json::array({"undefined", "undefined", "object", json::array({"__SHELL_BRIDGE__"})});
  for (const auto& c : cases) {
    RecordingAccess access;
    ASSERT_TRUE(run_shell(plan({window("main", c.opener)}, pages, access), [&](RunningApp& app) {
      WebKitWebView* main = gtk::native_webview(app, "main");
      wait_loaded(main);
      EXPECT_EQ(js(main, std::string{kReach} + R"js(
                  window.opened = args.address ? window.open(args.address) : window.open();
                  return window.reach(window.opened);)js",
                   {{"address", c.opened}}),
                nothing)
          << c.opened;
      if (c.opened.empty()) return;
      // The opened window counts as loaded once the host lists two window labels.
      ASSERT_TRUE(spin_until([&] { return app.host().window_labels().size() == 2; })) << c.opened;
      // "opened#1" is the label this test expects for the first window the page opens.
      WebKitWebView* opened = gtk::native_webview(app, "opened#1");
      wait_loaded(opened);
      EXPECT_EQ(js(main, "return window.reach(window.opened);"), theBridge) << c.opened;
      // The document that the window loaded has the bridge, as every loaded document has.
      EXPECT_EQ(invoke(opened, "plugin:app|name"), rejected("Command plugin:app|name not allowed by ACL")) << c.opened;
    }));
  }
}

// The bridge must be answered after a first load, a reload, a navigation, and a back step.
// about:blank is refused because it has no origin.
TEST(Bridge, EveryDocumentThatATopFrameLoadsHasTheBridge) {
  RecordingAccess access;
  const std::map<std::string, std::string> pages{{"index.html", std::string{kPage}}, {"other.html", std::string{kPage}}};
  ASSERT_TRUE(run_shell(plan({window("main", "trevane://localhost/")}, pages, access), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    const json admitted = resolved("Orvelle Retail");
    EXPECT_EQ(invoke(view, "plugin:app|name"), admitted) << "the first";
    webkit_web_view_reload(view);
    wait_loaded(view);
    EXPECT_EQ(invoke(view, "plugin:app|name"), admitted) << "reloaded";
    load(view, "trevane://localhost/other.html");
    EXPECT_EQ(invoke(view, "plugin:app|name"), admitted) << "another";
    webkit_web_view_go_back(view);
    wait_loaded(view);
    // Confirms the back step returned to the root document before the call is judged.
    EXPECT_EQ(js(view, "return location.pathname;"), json("/"));
    EXPECT_EQ(invoke(view, "plugin:app|name"), admitted) << "back";
    load(view, "about:blank");
    EXPECT_EQ(invoke(view, "plugin:app|name"), rejected("Command plugin:app|name not allowed by ACL"))
        << "a blank document, of no origin";
  }));
}

// The remote page starts a navigation to the own origin and keeps invoking until it is replaced.
// Every such call must still be judged as remote, from the dashboard address.
TEST(Bridge, RemotePageNavigatingToTheOwnOriginStaysRemoteUntilItsDocumentIsGone) {
  LoopbackServer dashboard;
  // Starts a navigation to the own origin and keeps posting while that load runs.
  dashboard.page("/", R"(<!doctype html><script>
    const send = () => window.__SHELL_BRIDGE__.invoke('plugin:app|version', {}).catch(() => {});
    location.href = 'trevane://localhost/';
    for (let i = 0; i < 200; ++i) send();
    setInterval(() => { for (let i = 0; i < 20; ++i) send(); }, 1);
  </script>)");
  const std::string local = R"(<!doctype html><script>
    window.__SHELL_BRIDGE__.invoke('plugin:window|title', {}).then((t) => { document.title = 'admitted ' + t; });
  </script>)";
  RecordingAccess access;
  // The window starts on about:blank; each round loads the dashboard, which then navigates itself
  // to the local index page.
  ASSERT_TRUE(run_shell(plan({window("main", "about:blank")}, {{"index.html", local}}, access), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    for (int round = 0; round < 5; ++round) {
      webkit_web_view_load_uri(view, dashboard.root().c_str());
      // The title can only read "admitted Orvelle Retail" once the local document's own call was
      // admitted.
      ASSERT_TRUE(spin_until([&] {
        const char* title = webkit_web_view_get_title(view);
        return title && std::string_view{title} == "admitted Orvelle Retail";
      })) << "round " << round;
      wait_loaded(view);
      // Clears the title so the next round cannot match the previous round's value.
      js(view, "document.title = '';");
    }
    std::size_t remoteCalls = 0;
    for (const auto& q : access.seen) {
      if (q.command != "plugin:app|version") continue;
      ++remoteCalls;
      // Every plugin:app|version call, even one recorded after the navigation began, was seen as
      // not local.
      EXPECT_FALSE(q.local);
    }
    for (const auto& q : access.seen) {
      if (q.command == "plugin:app|version") {
        EXPECT_EQ(q.address, dashboard.root());
      } else if (q.command == "plugin:window|title") {
        EXPECT_TRUE(q.local);
      }
    }
    // The remote page sends 200 calls before the navigation, so five rounds give at least 1000
    // recorded remote calls.
    EXPECT_GE(remoteCalls, 5U * 200U);
  }));
}

TEST(Bridge, BadInputGetsAClearErrorAndTheWindowGoesOn) {
  RecordingAccess access;
  ASSERT_TRUE(run_shell(plan({window("main", "trevane://localhost/")}, kOwnPages, access), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    // The 20 MiB blob, 20971520 characters, is over the 8388608-byte limit. It is awaited with
    // kHeavyScript instead of through js.
    const auto big = start_js(view, R"js(
      return window.__SHELL_BRIDGE__.invoke('plugin:window|title', { blob: 'x'.repeat(20 * 1024 * 1024) })
        .then(() => 'resolved', (e) => String(e));)js").outcome(kHeavyScript);
    EXPECT_EQ(big, json("the arguments are larger than 8388608 bytes"));
    // One hundred arrays wrapped around an object, inside the argument object, are nested past the
    // 64-level limit.
    const auto deep = js(view, R"js(
      let v = {}; for (let i = 0; i < 100; ++i) v = [v];
      return window.__SHELL_BRIDGE__.invoke('plugin:window|title', { v }).then(() => 'resolved', (e) => String(e));)js");
    EXPECT_EQ(deep, json("the arguments are nested deeper than 64 levels"));
    const auto cyclic = js(view, R"js(
      const a = {}; a.self = a;
      return window.__SHELL_BRIDGE__.invoke('plugin:window|title', a).then(() => 'resolved', (e) => String(e));)js");
    // Only the prefix is checked; the TypeError text after it comes from the web view's engine.
    EXPECT_TRUE(cyclic.get<std::string>().starts_with("the arguments cannot be sent: TypeError")) << cyclic;
    EXPECT_EQ(js(view, "return window.__SHELL_BRIDGE__.invoke(42).then(() => 'resolved', (e) => String(e));"),
              json("the command must be a string"));
    // An array as the arguments is accepted here, and the title resolves as usual.
    EXPECT_EQ(invoke(view, "plugin:window|title", json::array({1, 2})), resolved("Orvelle Retail"));
  }));
}

// The page replaces JSON, Promise, Reflect.apply and Object.defineProperty, then tries to delete
// and replace the bridge. The title must still show the real answer.
TEST(Bridge, SurvivesAPageThatReplacesTheBuiltinsItUses) {
  const std::string page = R"(<!doctype html><script>
    JSON.stringify = () => '{"hijacked":true}';
    JSON.parse = () => ({ hijacked: true });
    const RealPromise = Promise;
    window.Promise = function () { throw new Error('hijacked'); };
    Reflect.apply = () => { throw new Error('hijacked'); };
    Object.defineProperty = () => { throw new Error('hijacked'); };
    delete window.__SHELL_BRIDGE__;
    window.__SHELL_BRIDGE__ = { invoke: () => 'replaced' };
    window.__SHELL_BRIDGE__.invoke('plugin:window|title', {}).then((t) => { document.title = 'got ' + t; },
                                                                   (e) => { document.title = 'failed ' + e; });
  </script>)";
  RecordingAccess access;
  ASSERT_TRUE(run_shell(plan({window("main", "trevane://localhost/")}, {{"index.html", page}}, access),
                        [&](RunningApp& app) {
                          WebKitWebView* view = gtk::native_webview(app, "main");
                          ASSERT_TRUE(spin_until([&] {
                            const char* title = webkit_web_view_get_title(view);
                            return title && std::string_view{title}.starts_with("got");
                          })) << webkit_web_view_get_title(view);
                          // "got Orvelle Retail" shows that the delete and the reassignment did
                          // not take. The call reached the real invoke, and the result came back
                          // through a promise the page's replaced Promise did not make.
                          EXPECT_STREQ(webkit_web_view_get_title(view), "got Orvelle Retail");
                        }));
}

TEST(Bridge, FreezesThePrototypeWhenTheSwitchIsOn) {
  LoopbackServer dashboard;
  dashboard.page("/", std::string{kPage});
  RecordingAccess access;
  auto p = plan({window("main", dashboard.root())}, kOwnPages, access);
  p.script.freezePrototype = true;
  ASSERT_TRUE(run_shell(std::move(p), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    EXPECT_EQ(js(view, "return Object.isFrozen(Object.prototype);"), json(true));
    EXPECT_EQ(js(view, "return typeof window.__SHELL_BRIDGE__.invoke;"), json("function"));
  }));
}

// A single press in the drag region asks to start dragging, and a double press asks to toggle
// maximize. A press on the body outside the region asks nothing.
TEST(Bridge, DragRegionAsksThroughTheBridge) {
  const std::string page = R"(<!doctype html><body style="margin:0">
    <div data-shell-drag-region style="width:300px;height:100px">drag here</div></body>)";
  RecordingAccess access;
  ASSERT_TRUE(run_shell(plan({window("main", "trevane://localhost/")}, {{"index.html", page}}, access),
                        [&](RunningApp& app) {
                          WebKitWebView* view = gtk::native_webview(app, "main");
                          wait_loaded(view);
                          js(view, R"js(
                            const region = document.querySelector('[data-shell-drag-region]');
                            region.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 1 }));
                            region.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 2 }));
                            document.body.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 1 }));)js");
                          // Waits for the two expected calls; spinning only until two would miss a
                          // third call made by the press on the body.
                          ASSERT_TRUE(spin_until([&] { return access.seen.size() >= 2; }));
                          // One more script round trip gives any further message from the presses
                          // time to arrive before the count is checked as exactly two.
                          js(view, "return 0;");
                          ASSERT_EQ(access.seen.size(), 2U);
                          EXPECT_EQ(access.seen[0].command, "plugin:window|start_dragging");
                          EXPECT_EQ(access.seen[1].command, "plugin:window|internal_toggle_maximize");
                        }));
}

}  // namespace
}  // namespace orvelle::shell::testing
