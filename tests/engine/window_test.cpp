// The shell's windows, its own origin and the ways a run ends.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "harness.hpp"
#include "platform/fatal.hpp"
#include "shell/gtk/run/native_access.hpp"

namespace orvelle::shell::testing {
namespace {

using nlohmann::json;

// The pages plan() serves on the shell's own origin: one index page whose title is "own".
const std::map<std::string, std::string> kOwnPages{{"index.html", "<!doctype html><title>own</title>own page"}};

TEST(Window, HasItsTitleInnerSizeAndMinimumSize) {
  LoopbackServer dashboard;
  dashboard.page("/", "<!doctype html><title>dashboard</title>");
  ASSERT_TRUE(run_context(test_context(dashboard.root()), [&](RunningApp& app) {
    GtkWindow* w = gtk::native_window(app, "main");
    GtkWidget* view = GTK_WIDGET(gtk::native_webview(app, "main"));
    EXPECT_STREQ(gtk_window_get_title(w), "Orvelle Retail");
    GdkPixbuf* icon = gtk_window_get_icon(w);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
    EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));
    // Measures the web view's allocation rather than the window's, so window decorations do not
    // count toward the size.
    const auto inner = [view] { return std::pair{gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view)}; };
    // Allocation happens in later main-loop turns, so the size is polled; the window is expected
    // to open with a 1440 by 900 view.
    EXPECT_TRUE(spin_until([&] { return inner() == std::pair{1440, 900}; }))
        << inner().first << "x" << inner().second;
    // 500 by 400 is below both minimums, so both are raised, giving 1024 by 700.
    gtk_window_resize(w, 500, 400);
    EXPECT_TRUE(spin_until([&] { return inner() == std::pair{1024, 700}; }))
        << inner().first << "x" << inner().second;
    // 1200 is above the minimum width and is kept, while a height of 300 is still raised to 700.
    gtk_window_resize(w, 1200, 300);
    EXPECT_TRUE(spin_until([&] { return inner() == std::pair{1200, 700}; }))
        << "each bound applies by itself: " << inner().first << "x" << inner().second;
  }));
}

TEST(Window, WidthBoundAloneLeavesTheHeightFree) {
  RecordingAccess access;
  auto w = window("main", "trevane://localhost/");
  // With the minimum height removed and a maximum width of 1500, a request for 1800 by 200 should
  // give 1500 by 200.
  w.settings.minHeight.reset();
  w.settings.maxWidth = 1500;
  ASSERT_TRUE(run_shell(plan({w}, kOwnPages, access), [&](RunningApp& app) {
    GtkWindow* native = gtk::native_window(app, "main");
    GtkWidget* view = GTK_WIDGET(gtk::native_webview(app, "main"));
    const auto inner = [view] { return std::pair{gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view)}; };
    ASSERT_TRUE(spin_until([&] { return inner() == std::pair{1440, 900}; }));
    gtk_window_resize(native, 1800, 200);
    EXPECT_TRUE(spin_until([&] { return inner() == std::pair{1500, 200}; })) << inner().first << "x" << inner().second;
  }));
}

TEST(OwnOrigin, PassesStatusMediaTypeHeadersAndBodyThrough) {
  RecordingAccess access;
  ASSERT_TRUE(run_shell(plan({window("main", "trevane://localhost/")}, kOwnPages, access), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    EXPECT_STREQ(webkit_web_view_get_uri(view), "trevane://localhost/");
    EXPECT_EQ(js(view, "return [document.title, document.contentType];"), json({"own", "text/html"}));
    // A path with no page must answer 404 as plain text, with nosniff set, and with the body that
    // the served pages produce for it.
    const auto answer = js(view, R"js(
      const r = await fetch('trevane://localhost/missing/page');
      return { status: r.status, type: r.headers.get('content-type'), sniff: r.headers.get('x-content-type-options'),
               body: await r.text() };)js");
    EXPECT_EQ(answer, json({{"status", 404}, {"type", "text/plain"}, {"sniff", "nosniff"}, {"body", "missing missing/page"}}));
  }));
}

TEST(OwnOrigin, ServesThePlaceholderPageForEveryPath) {
  auto ctx = test_context("https://dashboard.orvelleretail.example/");
  ctx.settings.app.windows[0].url = context::read_window_address("index.html");
  ASSERT_TRUE(run_context(std::move(ctx), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    EXPECT_STREQ(webkit_web_view_get_uri(view), "trevane://localhost/");
    EXPECT_EQ(js(view, "return [document.title, document.contentType];"), json({"Orvelle Retail", "text/html"}));
    // Any path, query included, must answer 200 with the placeholder page and no
    // content-security-policy header.
    const auto answer = js(view, R"js(
      const r = await fetch('trevane://localhost/any/where?x=1');
      return { status: r.status, type: r.headers.get('content-type'), csp: r.headers.get('content-security-policy'),
               title: new DOMParser().parseFromString(await r.text(), 'text/html').title };)js");
    EXPECT_EQ(answer, json({{"status", 200}, {"type", "text/html"}, {"csp", nullptr}, {"title", "Orvelle Retail"}}));
    // A page of the own origin is local: in window "main" a granted command runs.
    EXPECT_EQ(invoke(view, "plugin:app|name"), json({{"state", "resolved"}, {"value", "Orvelle Retail"}}));
  }));
}

// The setting keeps its key; the engines read the header as "Permissions-Policy".
TEST(OwnOrigin, SendsAConfiguredPermissionPolicyUnderTheHeaderTheEnginesRead) {
  auto ctx = test_context("https://dashboard.orvelleretail.example/");
  ctx.settings.app.windows[0].url = context::read_window_address("index.html");
  // The configured value must arrive under permissions-policy, and nothing may be sent under the
  // setting's own key.
  ctx.settings.app.security.responseHeaders.emplace().permissionPolicy = std::string{"camera=(), geolocation=(self)"};
  ASSERT_TRUE(run_context(std::move(ctx), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    const auto answer = js(view, R"js(
      const r = await fetch('trevane://localhost/');
      return { sent: r.headers.get('permissions-policy'), key: r.headers.get('permission-policy') };)js");
    EXPECT_EQ(answer, json({{"sent", "camera=(), geolocation=(self)"}, {"key", nullptr}}));
  }));
}

// The loop ends with the last window, and the run returns, as any GTK program does.
TEST(Run, ReturnsWhenTheLastWindowCloses) {
  RecordingAccess access;
  auto builder = Builder::with_defaults();
  // Closing the only window as soon as the run is ready must end the loop, and run_plan must
  // return success.
  builder.settings().onReady = [](RunningApp& app) { gtk_window_close(gtk::native_window(app, "main")); };
  EXPECT_TRUE(run_plan(std::move(builder), plan({window("main", "trevane://localhost/")}, kOwnPages, access)));
}

// A display that no X server on this machine serves: neither its socket nor its lock file is there.
std::string display_nobody_serves() {
  // Counts up from 97 and takes the first number with neither an X socket nor a lock file; the
  // loop has no upper end.
  for (int number = 97;; ++number) {
    const std::string n = std::to_string(number);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) && !std::filesystem::exists("/tmp/.X" + n + "-lock")) {
      return ":" + n;
    }
  }
}

// In a fresh child process: the toolkit of this one may be set up already, and the display stays this
// process's own.
TEST(Run, WithoutADisplayReturnsTheShellsError) {
  // In the threadsafe style, gtest starts the test binary again for the death test, so the child
  // begins with a toolkit that has not been set up.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string display = display_nobody_serves();
  // The child exits with 0 only when the error names exactly this display; the match on stderr
  // passes for any DisplayUnavailable error, so the exit code is what checks the display.
  EXPECT_EXIT(
      {
        setenv("DISPLAY", display.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        RecordingAccess access;
        const auto result =
            run_plan(Builder::with_defaults(), plan({window("main", "trevane://localhost/")}, kOwnPages, access));
        const bool refused =
            !result && debug_string(result.error()) == "DisplayUnavailable { display: \"" + display + "\" }";
        std::fprintf(stderr, "%s\n", result ? "ran" : debug_string(result.error()).c_str());
        std::exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "DisplayUnavailable");
}

// The loop stops, and the failure raised in it comes out of the run.
std::string failure_of(const std::function<void()>& run) {
  ::testing::internal::CaptureStderr();
  // If run does not throw, "no failure" is returned and stderr is searched for it.
  std::string message = "no failure";
  try {
    run();
  } catch (const platform::FatalFailure& failure) {
    message = failure.message();
  }
  const std::string report = ::testing::internal::GetCapturedStderr();
  // stderr must hold both the panic's location in the shell's application code and the failure's
  // own message.
  EXPECT_NE(report.find("panicked at src/shell/gtk/run/application.cpp"), std::string::npos) << report;
  EXPECT_NE(report.find(message), std::string::npos) << report;
  return message;
}

TEST(Run, AWindowWithADataAddressFailsTheSetup) {
  auto ctx = test_context("https://dashboard.orvelleretail.example/");
  // A data: address must be refused while the app is set up, before any window is ready; the ready
  // callback fails the test if it is ever reached.
  ctx.settings.app.windows[0].url = context::read_window_address("data:text/html,x");
  EXPECT_EQ(failure_of([&] { (void)run_context(std::move(ctx), [](RunningApp&) { ADD_FAILURE() << "no window may be ready"; }); }),
            R"(Failed to setup app: the address of window "main" has the scheme "data", which is refused)");
}

TEST(Run, AProfileFolderThatCannotBeMadeFailsTheSetup) {
  RecordingAccess access;
  auto w = window("main", "trevane://localhost/");
  // /proc/self/status is a file, so creating a folder below it fails with ENOTDIR.
  w.settings.dataDirectory = "/proc/self/status/profile";
  const std::string failure = failure_of([&] {
    (void)run_shell(plan({w}, kOwnPages, access), [](RunningApp&) { ADD_FAILURE() << "no window may be ready"; });
  });
  // The system's text for the error, in the language that the run set up.
  EXPECT_EQ(failure, "Failed to setup app: cannot create the profile folder /proc/self/status/profile: " +
                         std::string{std::strerror(ENOTDIR)});
}

}  // namespace
}  // namespace orvelle::shell::testing

namespace orvelle::shell::testing {
namespace {

// What `script` answers in the dashboard page of one whole run.
json in_one_run(const LoopbackServer& dashboard, bool incognito, const std::string& script) {
  // Each call is a complete run with a fresh context, so whatever survives between two calls was
  // kept on disk.
  auto ctx = test_context(dashboard.root());
  ctx.settings.app.windows[0].incognito = incognito;
  json seen;
  EXPECT_TRUE(run_context(std::move(ctx), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    seen = js(view, script);
  }));
  return seen;
}

// max-age makes this a persistent cookie, so it can outlive the run if the profile keeps it; a
// session cookie would not outlive the run either way.
constexpr const char* kSignIn = "document.cookie = 'session=signed-in; max-age=3600; path=/'; return document.cookie;";

TEST(Profile, KeepsCookiesAcrossRunsInTheUsersDataFolder) {
  LoopbackServer dashboard;
  dashboard.page("/", "<!doctype html><title>dashboard</title>");
  EXPECT_EQ(in_one_run(dashboard, false, kSignIn), json("session=signed-in"));
  // The second run reads the cookie that the first run set.
  EXPECT_EQ(in_one_run(dashboard, false, "return document.cookie;"), json("session=signed-in"));
  // The kept profile lies under XDG_DATA_HOME and the cache under XDG_CACHE_HOME, each in a folder
  // named after the identifier.
  const auto folder = std::filesystem::path{std::getenv("XDG_DATA_HOME")} / context::kProductLiterals.identifier;
  EXPECT_TRUE(std::filesystem::exists(folder / "cookies.sqlite"));
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path{std::getenv("XDG_CACHE_HOME")} /
                                            context::kProductLiterals.identifier));
}

TEST(Profile, IncognitoKeepsNothing) {
  LoopbackServer dashboard;
  dashboard.page("/", "<!doctype html><title>dashboard</title>");
  EXPECT_EQ(in_one_run(dashboard, true, kSignIn), json("session=signed-in"));
  // A second incognito run starts with no cookies at all.
  EXPECT_EQ(in_one_run(dashboard, true, "return document.cookie;"), json(""));
  // Incognito runs create no data folder either.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path{std::getenv("XDG_DATA_HOME")} / context::kProductLiterals.identifier));
}

}  // namespace
}  // namespace orvelle::shell::testing
