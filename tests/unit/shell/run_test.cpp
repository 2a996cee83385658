/*
 * Checks how the shell turns an app context into a run plan and then runs it. make_run_plan reads
 * the context into an identity, one plan slot per window, an icon and pointers borrowed from the
 * context. plan_window maps one window's settings and an optional front-end address into a
 * WindowPlan. runtime_folder works out where a fixed runtime lives, and run and run_plan carry the
 * plan out. Each test builds its own context through product_context, so a test that edits the
 * settings leaves the others untouched.
 */
#include "shell/core/run/run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace orvelle::shell {
namespace {

// Builds the full product context from a default-constructed asset table. Every call returns a
// fresh context, so pushing windows onto its settings stays local to the test that does it.
context::AppContext product_context() { return context::build_app_context(assets::AssetTable{}); }

TEST(RunPlan, ComesFromTheProductContext) {
  auto ctx = product_context();
  const RunPlan plan = make_run_plan(ctx);
  EXPECT_EQ(plan.identity.name, "Orvelle Retail");
  EXPECT_EQ(plan.identity.version, "0.1.0");
  EXPECT_EQ(plan.identity.publisher, std::nullopt) << "so the About entry names no author";
  EXPECT_EQ(plan.identity.copyright, std::nullopt);
  EXPECT_EQ(plan.identifier, context::kProductLiterals.identifier);
  EXPECT_EQ(plan.frontendAddress, std::nullopt) << "a directory front-end source leaves the own origin the base";
  EXPECT_FALSE(plan.script.freezePrototype);
  // There must be exactly one window slot, and it must hold a plan rather than an error, before
  // the dereference below.
  ASSERT_EQ(plan.windows.size(), 1U);
  ASSERT_TRUE(plan.windows[0].has_value());
  const WindowPlan& w = *plan.windows[0];
  EXPECT_EQ(w.settings.label, "main");
  EXPECT_EQ(w.settings.title, "Orvelle Retail");
  // The window's address is the dashboard literal as given, not an own-origin path, because the
  // main window's url is an external address.
  EXPECT_EQ(w.address, context::kProductLiterals.dashboardAddress);
  EXPECT_EQ(w.settings.width, 1440);
  EXPECT_EQ(w.settings.height, 900);
  EXPECT_EQ(w.settings.minWidth, 1024);
  EXPECT_EQ(w.settings.minHeight, 700);
  EXPECT_EQ(w.settings.maxWidth, std::nullopt);
  EXPECT_EQ(w.settings.maxHeight, std::nullopt);
  EXPECT_FALSE(w.position.has_value());
  EXPECT_FALSE(w.settings.devtools.value_or(false));
  ASSERT_TRUE(plan.windowIcon.has_value());
  // 4096 bytes of RGBA is 1024 pixels at four bytes each.
  EXPECT_EQ(plan.windowIcon->rgba.size(), 4096U);
  // The plan points into the context's asset table and access authority rather than holding
  // copies, so ctx has to outlive any use of the plan.
  EXPECT_EQ(plan.assets, ctx.assets.get());
  EXPECT_EQ(plan.authority, &ctx.accessAuthority);
  EXPECT_EQ(plan.runtimeFolder, std::nullopt) << "the product's runtime is not a fixed one";
}

// The plan keeps one slot per window that is to be created, in order. The main window fills the
// first slot and the create=false copy gets none. The data: copy fills the second slot with an
// error, and that error does not stop the whole plan, which gives the size of 2.
TEST(RunPlan, SkipsWindowsNotToBeCreatedAndKeepsTheFailureOfOneThatCannotBe) {
  auto ctx = product_context();
  // Each copy keeps every other setting of the main window, so the added entries differ from it
  // only in label and one field.
  auto hidden = ctx.settings.app.windows[0];
  hidden.label = "later";
  hidden.create = false;
  auto data = ctx.settings.app.windows[0];
  data.label = "data";
  data.url = context::read_window_address("data:text/html,hi");
  ctx.settings.app.windows.push_back(hidden);
  ctx.settings.app.windows.push_back(data);
  const RunPlan plan = make_run_plan(ctx);
  ASSERT_EQ(plan.windows.size(), 2U);
  EXPECT_TRUE(plan.windows[0].has_value());
  ASSERT_FALSE(plan.windows[1].has_value());
  // The error names the failing window by its label, so a caller can tell which entry was refused.
  EXPECT_EQ(debug_string(plan.windows[1].error()), R"(DataAddress { label: "data" })");
}

// A default WindowSettings points at index.html, which is addressed as the own origin's root. A
// front-end address given as the second argument replaces that base.
TEST(WindowPlan, PositionsOnlyWithBothCoordinatesAndKeepsEachBoundAlone) {
  context::WindowSettings w;
  EXPECT_EQ(plan_window(w, std::nullopt)->address, "trevane://localhost/");
  EXPECT_EQ(plan_window(w, "http://localhost:1420/")->address, "http://localhost:1420/");
  // With only x set, no position is produced: a position with one coordinate is dropped rather
  // than paired with a default.
  w.x = 10;
  EXPECT_FALSE(plan_window(w, std::nullopt)->position.has_value());
  w.y = 20;
  const auto both = plan_window(w, std::nullopt);
  ASSERT_TRUE(both->position.has_value());
  EXPECT_EQ(both->position->x, 10);
  EXPECT_EQ(both->position->y, 20);
  // Setting maxHeight alone copies just that bound. maxWidth and the minimums stay absent rather
  // than being filled in from one another.
  w.maxHeight = 500;
  const auto bounded = plan_window(w, std::nullopt);
  EXPECT_EQ(bounded->settings.maxHeight, 500);
  EXPECT_EQ(bounded->settings.maxWidth, std::nullopt);
  EXPECT_EQ(bounded->settings.minWidth, std::nullopt);
  // These settings pass through to the plan unchanged, and a relative path other than index.html
  // is appended to the own-origin base.
  w.devtools = true;
  w.theme = context::WindowTheme::Dark;
  w.dataDirectory = "/tmp/profile";
  w.url = context::read_window_address("settings.html");
  const auto rest = plan_window(w, std::nullopt);
  EXPECT_TRUE(rest->settings.devtools.value_or(false));
  EXPECT_EQ(rest->settings.theme, context::WindowTheme::Dark);
  EXPECT_EQ(rest->settings.dataDirectory, std::filesystem::path{"/tmp/profile"});
  EXPECT_EQ(rest->address, "trevane://localhost/settings.html");
}

// runtime_folder joins the fixed runtime's relative folder onto the program file's parent
// directory, so /opt/app/bin/prog with runtime/148 gives /opt/app/bin/runtime/148. It gives no
// folder when the program file is unknown, when it is a bare name such as prog with no parent, or
// when the mode is the download bootstrapper.
TEST(RuntimeInstallMode, OnlyAFixedRuntimeBesideAKnownProgramFileHasAFolder) {
  using std::filesystem::path;
  struct Case {
    context::RuntimeInstallMode mode;
    std::optional<path> programFile;
    std::optional<path> folder;
  };
  const Case cases[] = {
      {context::FixedRuntime{"runtime"}, path{"/opt/app/prog"}, path{"/opt/app/runtime"}},
      {context::FixedRuntime{"runtime/148"}, path{"/opt/app/bin/prog"}, path{"/opt/app/bin/runtime/148"}},
      {context::FixedRuntime{"runtime"}, std::nullopt, std::nullopt},
      {context::FixedRuntime{"runtime"}, path{"prog"}, std::nullopt},
      {context::DownloadBootstrapper{}, path{"/opt/app/prog"}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The program file is printed on failure so the failing case can be identified.
    EXPECT_EQ(runtime_folder(c.mode, c.programFile), c.folder) << c.programFile.value_or("(none)");
  }
}

// In a child process, so that the variable never reaches the other tests.
TEST(RuntimeInstallMode, TheRunSetsTheFolderBeforeTheBackendStarts) {
  // EXPECT_EXIT runs the block in a child process that reports through its exit code. The code is
  // 0 only when run_plan succeeded and the environment variable then holds the plan's folder. The
  // variable is cleared first so that a value inherited from the parent cannot pass the check.
  EXPECT_EXIT(
      {
        ::unsetenv("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
        RunPlan plan;
        plan.runtimeFolder = "/opt/app/runtime";
        const bool ran = run_plan(Builder::with_defaults(), std::move(plan)).has_value();
        const char* folder = std::getenv("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
        std::exit(ran && folder && std::string_view{folder} == "/opt/app/runtime" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// run must refuse a call from a spawned thread with NotMainThread rather than start the shell.
// result stays empty unless the lambda ran, and join makes its write visible before it is read.
TEST(Run, OnAContextRefusesAnyThreadButTheMainOne) {
  std::optional<std::expected<void, ShellError>> result;
  std::thread other{[&] { result = run(Builder::with_defaults(), product_context()); }};
  other.join();
  ASSERT_TRUE(result && !result->has_value());
  EXPECT_EQ(debug_string(result->error()), "NotMainThread");
}

}  // namespace
}  // namespace orvelle::shell
