// Where the addresses that pages ask for go, and the reload keys.

#include <gtest/gtest.h>

#include "harness.hpp"
#include "shell/gtk/run/native_access.hpp"

namespace orvelle::shell::testing {
namespace {

using nlohmann::json;

// Checks where the addresses pages ask for end up, and how the reload keys act. It covers F5,
// Ctrl+R and Ctrl+Shift+R in each window. It covers window.open and target=_blank links: own-site
// addresses open shell windows whose bridge is refused, web, mail and telephone addresses are
// handed to the desktop, and other schemes are refused. recording_desktop gives the shell an
// openOnDesktop that collects addresses instead of launching handlers. NavigationDecisions hooks
// decide-policy, so a test sees every navigation a web view asks about, including those the shell
// later refuses. rejected builds the JSON shape that invoke returns for a refused call.
json rejected(std::string_view text) { return {{"state", "rejected"}, {"error", text}}; }

TEST(ReloadKeys, F5AndCtrlRReloadAndCtrlShiftRBypassesTheCacheInEveryWindow) {
  LoopbackServer server;
  // max-age=3600 lets a plain reload rely on the cache. A bypass is told apart by the
  // Cache-Control: no-cache request header, checked below.
  server.answer("/", {.headers = {{"Cache-Control", "max-age=3600"}}, .body = "<!doctype html><title>a</title>"});
  server.answer("/other", {.headers = {{"Cache-Control", "max-age=3600"}}, .body = "<!doctype html><title>b</title>"});
  RecordingAccess access;
  ASSERT_TRUE(run_shell(plan({window("main", server.root()), window("other", server.root() + "other")}, {}, access),
                        [&](RunningApp& app) {
                          struct Case {
                            const char* window;
                            std::string path;
                            guint key;
                            guint modifiers;
                            bool bypass;
                          };
                          const Case cases[] = {
                              {"main", "/", GDK_KEY_F5, 0, false},
                              {"main", "/", GDK_KEY_r, GDK_CONTROL_MASK, false},
                              {"main", "/", GDK_KEY_R, GDK_CONTROL_MASK | GDK_SHIFT_MASK, true},
                              {"other", "/other", GDK_KEY_F5, 0, false},
                              {"other", "/other", GDK_KEY_R, GDK_CONTROL_MASK | GDK_SHIFT_MASK, true},
                          };
                          wait_loaded(gtk::native_webview(app, "main"));
                          wait_loaded(gtk::native_webview(app, "other"));
                          for (const auto& c : cases) {
                            // Each key must add exactly one request for its window's path, counted
                            // from this figure.
                            const auto before = server.requests(c.path);
                            press_key(gtk::native_window(app, c.window), c.key, c.modifiers);
                            EXPECT_TRUE(spin_until([&] { return server.requests(c.path) == before + 1; }))
                                << c.window << " key " << c.key << " did not reload";
                            wait_loaded(gtk::native_webview(app, c.window));
                            // Only the Ctrl+Shift+R cases expect no-cache. F5 and Ctrl+R reload
                            // without it.
                            EXPECT_EQ(server.request_header(c.path, "Cache-Control") == "no-cache", c.bypass)
                                << c.window << " key " << c.key << ": "
                                << server.request_header(c.path, "Cache-Control");
                          }
                          const auto before = server.requests("/");
                          // Shift+F5 and a bare r must not reload. The script round trip that
                          // follows gives the key presses time to be handled before the count is
                          // read.
                          press_key(gtk::native_window(app, "main"), GDK_KEY_F5, GDK_SHIFT_MASK);
                          press_key(gtk::native_window(app, "main"), GDK_KEY_r);
                          js(gtk::native_webview(app, "main"), "return 1;");
                          EXPECT_EQ(server.requests("/"), before) << "other keys reload nothing";
                        }));
}

// The desktop addresses that the shell hands on, in place of launching their handlers.
BuilderSettings recording_desktop(std::vector<std::string>& opened) {
  BuilderSettings settings;
  // opened is captured by reference, so the vector must outlive the shell run that uses these
  // settings.
  settings.openOnDesktop = [&opened](const std::string& address) { opened.push_back(address); };
  return settings;
}

TEST(NewWindows, OwnSiteAddressesOpenShellWindowsOfTheSameProfileWhoseBridgeIsRefused) {
  RecordingAccess access;
  const std::map<std::string, std::string> pages{
      {"index.html", "<!doctype html><title>own</title><a id=link href=\"other.html\" target=\"_blank\">other</a>"},
      {"other.html", "<!doctype html><title>other</title>"}};
  ASSERT_TRUE(run_shell(plan({window("main", "trevane://localhost/")}, pages, access), [&](RunningApp& app) {
    WebKitWebView* main = gtk::native_webview(app, "main");
    wait_loaded(main);
    EXPECT_EQ(js(main, "return window.open('trevane://localhost/other.html') !== null;"), json(true));
    js(main, "document.getElementById('link').click();");
    // Opened windows are labelled opened#1, opened#2 and so on, in the order they were opened:
    // here the window.open call first, then the link.
    spin_until([&] { return app.host().window_labels().size() == 3; });
    ASSERT_EQ(app.host().window_labels(), (std::vector<std::string>{"main", "opened#1", "opened#2"}));
    for (const char* label : {"opened#1", "opened#2"}) {
      WebKitWebView* opened = gtk::native_webview(app, label);
      wait_loaded(opened);
      EXPECT_EQ(js(opened, "return [document.URL, document.title];"), json({"trevane://localhost/other.html", "other"}));
      // Sharing main's web context is what "the same profile" means here.
      EXPECT_EQ(webkit_web_view_get_context(opened), webkit_web_view_get_context(main)) << label;
      EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(gtk::native_window(app, label))));
      // Pages opened this way get the ACL refusal even for app|name, which main may call, as the
      // check after this loop shows.
      EXPECT_EQ(invoke(opened, "plugin:app|name"), rejected("Command plugin:app|name not allowed by ACL")) << label;
      EXPECT_EQ(invoke(opened, "plugin:window|title"), rejected("Command plugin:window|title not allowed by ACL"));
    }
    EXPECT_EQ(invoke(main, "plugin:app|name"), json({{"state", "resolved"}, {"value", "Orvelle Retail"}}));
    // A page may close a window that a page opened, and only such a window.
    js(main, "window.close();");
    // The window.close on main above leaves main open. Closing opened#1 takes the count down to
    // two windows.
    js(gtk::native_webview(app, "opened#1"), "window.close();");
    EXPECT_TRUE(spin_until([&] { return app.host().window_labels().size() == 2; }));
    EXPECT_EQ(app.host().window_labels(), (std::vector<std::string>{"main", "opened#2"}));
  }));
}

TEST(NewWindows, AHostilePageOpensOnlyItsOwnSiteInTheShellAndWebMailAndTelephoneOnTheDesktop) {
  LoopbackServer server;
  server.page("/", "<!doctype html><title>page</title>");
  server.page("/next", "<!doctype html><title>next</title>");
  LoopbackServer elsewhere;
  RecordingAccess access;
  std::vector<std::string> desktop;
  ASSERT_TRUE(run_shell(
      plan({window("main", server.root())}, {}, access),
      [&](RunningApp& app) {
        WebKitWebView* view = gtk::native_webview(app, "main");
        wait_loaded(view);
        struct Case {
          std::string address;
          enum { Shell, Desktop, Refused } where;
        };
        const Case cases[] = {
            {server.root() + "next", Case::Shell},
            {elsewhere.root(), Case::Desktop},
            {"https://elsewhere.example/page?x=1", Case::Desktop},
            {"mailto:someone@example.com?subject=hello", Case::Desktop},
            {"tel:+15550100", Case::Desktop},
            {"javascript:window.opener && window.opener.document.title", Case::Refused},
            {"file:///etc/hostname", Case::Refused},
            {"data:text/html,<script>opener.document.title='taken'</script>", Case::Refused},
            {"about:blank", Case::Refused},
            {"", Case::Refused},
            {"trevane://localhost/", Case::Refused},
            {"ftp://127.0.0.1/", Case::Refused},
        };
        for (const auto& c : cases) {
          const auto windows = app.host().window_labels().size();
          const auto handed = desktop.size();
          // window.open returns a window only when the shell opens one. Desktop hand-offs and
          // refusals both return null.
          const json opened = js(view, "return window.open(args.address) !== null;", {{"address", c.address}});
          EXPECT_EQ(opened, json(c.where == Case::Shell)) << c.address;
          EXPECT_EQ(app.host().window_labels().size(), windows + (c.where == Case::Shell ? 1 : 0)) << c.address;
          EXPECT_EQ(desktop.size(), handed + (c.where == Case::Desktop ? 1 : 0)) << c.address;
          // The guard keeps desktop.back() from being read when nothing was handed on.
          if (c.where == Case::Desktop && desktop.size() > handed) {
            EXPECT_EQ(desktop.back(), c.address);
          }
        }
        // The opener's title is unchanged, so neither the data: nor the javascript: address
        // reached the opener.
        EXPECT_EQ(js(view, "return document.title;"), json("page"));
      },
      recording_desktop(desktop)));
}

// Counts the navigation decisions that the web views ask for, before any handler answers them.
class NavigationDecisions {
 public:
  // The class is held, so that its signals exist before the first web view does.
  NavigationDecisions()
      : class_(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW)),
        signal_(g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW)),
        hook_(g_signal_add_emission_hook(signal_, 0, &NavigationDecisions::on_decide, this, nullptr)) {}
  // The hook is removed before the class reference is dropped, while the signal still exists.
  ~NavigationDecisions() {
    g_signal_remove_emission_hook(signal_, hook_);
    g_type_class_unref(class_);
  }
  NavigationDecisions(const NavigationDecisions&) = delete;
  NavigationDecisions& operator=(const NavigationDecisions&) = delete;

  std::vector<std::string> addresses;

 private:
  // values[1] is the decision and values[2] its type. Responses and new-window decisions are
  // skipped. Returning TRUE keeps the hook installed.
  static gboolean on_decide(GSignalInvocationHint*, guint, const GValue* values, gpointer self) {
    if (g_value_get_enum(&values[2]) != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return TRUE;
    auto* decision = WEBKIT_NAVIGATION_POLICY_DECISION(g_value_get_object(&values[1]));
    WebKitURIRequest* request =
        webkit_navigation_action_get_request(webkit_navigation_policy_decision_get_navigation_action(decision));
    // The address is recorded before any handler decides, so navigations that end up refused are
    // recorded as well.
    static_cast<NavigationDecisions*>(self)->addresses.emplace_back(webkit_uri_request_get_uri(request));
    return TRUE;
  }
  gpointer class_;
  guint signal_;
  gulong hook_;
};

TEST(Navigation, MailAndTelephoneLinksGoToTheDesktopAndFilesAndOtherSchemesAreRefused) {
  LoopbackServer server;
  // The page's own script tries the desktop without the user: that reaches no handler.
  server.page("/", R"(<!doctype html><title>page</title>
    <a id=mail href="mailto:someone@example.com">mail</a><a id=tel href="tel:+15550100">call</a>
    <a id=file href="file:///etc/hostname">file</a><a id=other href="gopher://127.0.0.1/">other</a>
    <script>addEventListener('load', () => setTimeout(() => { location.href = 'mailto:unasked@example.com'; }, 0));</script>)");
  RecordingAccess access;
  std::vector<std::string> desktop;
  // Built before run_shell, so the decisions for the first load and for the scripted mailto are
  // recorded too.
  NavigationDecisions decisions;
  ASSERT_TRUE(run_shell(
      plan({window("main", server.root())}, {}, access),
      [&](RunningApp& app) {
        WebKitWebView* view = gtk::native_webview(app, "main");
        wait_loaded(view);
        // Waits until the given address has been asked about. It returns the result of spin_until,
        // which the EXPECTs check.
        const auto decided = [&](std::string_view address) {
          return spin_until([&] { return std::ranges::find(decisions.addresses, address) != decisions.addresses.end(); });
        };
        // The page's own scripted mailto is asked about but never reaches the desktop, as the
        // check of desktop further on shows.
        EXPECT_TRUE(decided("mailto:unasked@example.com"));
        for (const char* link : {"mail", "tel", "file", "other"}) {
          js(view, "document.getElementById(args.id).click();", {{"id", link}});
        }
        // gopher is the last link clicked, so the test waits for its decision before going on.
        EXPECT_TRUE(decided("gopher://127.0.0.1/"));
        // What a file dropped onto the window asks for.
        webkit_web_view_load_uri(view, "file:///etc/hostname");
        EXPECT_TRUE(spin_until([&] { return std::ranges::count(decisions.addresses, "file:///etc/hostname") >= 1; }));
        // Only the two clicked mail and telephone links are handed on. The file and gopher links,
        // the dropped file and the scripted mailto are not.
        EXPECT_EQ(desktop, (std::vector<std::string>{"mailto:someone@example.com", "tel:+15550100"}));
        // The page is still the server root, both to its script and in the web view itself.
        EXPECT_EQ(js(view, "return [document.URL, document.title];"), json({server.root(), "page"}));
        EXPECT_STREQ(webkit_web_view_get_uri(view), server.root().c_str());
      },
      recording_desktop(desktop)));
}

}  // namespace
}  // namespace orvelle::shell::testing
