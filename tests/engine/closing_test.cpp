// Closing the window ends the program with status 0 while a page holds a dialog open or keeps asking for
// one. Each run is a child process of its own, which ends the way the program does.

#include <gtest/gtest.h>

#include <gtk/gtkunixprint.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "harness.hpp"
#include "shell/gtk/run/native_access.hpp"

namespace orvelle::shell::testing {
namespace {

// Present in the environment of the child process that runs a case.
constexpr const char* kChildRole = "ORVELLE_CLOSING_CASE_CHILD";

const WindowWatch::Match kScriptDialog = [](const WindowWatch::Shown& s) {
  return s.type == GTK_TYPE_MESSAGE_DIALOG && s.parent == GTK_TYPE_WINDOW;
};

struct Case {
  std::string name;
  std::string script;
  WindowWatch::Match dialog;
  // Dismissed once first, so that the page asks again and again while the window closes.
  bool dismissedFirst;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const std::vector<Case> kCases{
    {"alert", "for (;;) alert('again');", kScriptDialog, false},
    {"alert, asked again", "for (;;) alert('again');", kScriptDialog, true},
    {"confirm", "while (!confirm('leave?')) {}", kScriptDialog, false},
    {"confirm, asked again", "while (!confirm('leave?')) {}", kScriptDialog, true},
    {"prompt", "for (;;) prompt('name?');", kScriptDialog, false},
    {"prompt, asked again", "for (;;) prompt('name?');", kScriptDialog, true},
    {"print", "setInterval(() => window.print(), 5);", of_type(GTK_TYPE_PRINT_UNIX_DIALOG), false},
    {"print, asked again", "setInterval(() => window.print(), 5);", of_type(GTK_TYPE_PRINT_UNIX_DIALOG), true},
    {"file chooser", "document.querySelector('input').click();", of_type(GTK_TYPE_FILE_CHOOSER_DIALOG), false},
    {"save dialog", "const f = document.createElement('iframe'); f.src = '/attachment'; document.body.append(f);",
     of_type(GTK_TYPE_FILE_CHOOSER_DIALOG), false},
};

// Runs the program's road on a dashboard page that runs `c.script`, and closes the window once the dialog
// shows; the run returns and this ends the process with status 0, or with status 3 (no dialog), 4 (still
// open) or 5 (the run failed).
[[noreturn]] void close_during(const Case& c) {
  LoopbackServer dashboard;
  dashboard.page("/", "<!doctype html><title>dashboard</title><input type=file>");
  dashboard.answer("/attachment", {.mediaType = "application/octet-stream",
                                   .headers = {{"Content-Disposition", "attachment; filename=\"a.bin\""}},
                                   .body = "a"});
  WindowWatch watch;
  auto builder = Builder::with_defaults();
  builder.settings().onReady = [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    const std::string script = "setTimeout(() => { " + c.script + " }, 0);";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    GtkWindow* dialog = watch.wait_for(c.dialog);
    if (!dialog) std::_Exit(3);
    if (c.dismissedFirst) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    ask_to_close(gtk::native_window(app, "main"));
    if (!spin_until([&] { return gtk::native_window(app, "main") == nullptr; }, 20s)) std::_Exit(4);
  };
  const bool ran = run(std::move(builder), test_context(dashboard.root())).has_value();
  std::_Exit(ran ? 0 : 5);
}

struct ChildEnd {
  // The exit status; none when a signal ended the child or it was stopped at the bound.
  std::optional<int> status;
  std::string output;
};

// Runs the current test again in a child process of its own and waits for the child's exit, for at most
// `bound`. The child's output goes to a file, not to a pipe: the web engine's processes that the child
// starts inherit it, and one that a page keeps busy outlives the child by seconds, which a pipe's reader
// would wait out to its end of file.
ChildEnd run_in_child(std::chrono::milliseconds bound) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string filter = std::string{"--gtest_filter="} + test->test_suite_name() + "." + test->name();
  std::string output = (std::filesystem::temp_directory_path() / "orvelle-closing-XXXXXX").string();
  const int file = mkstemp(output.data());
  if (file < 0) return {.status = std::nullopt, .output = "no file for the child's output"};
  ::close(file);

  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDERR_MERGE);
  g_subprocess_launcher_set_stdout_file_path(launcher, output.c_str());
  g_subprocess_launcher_setenv(launcher, kChildRole, "1", TRUE);
  const char* const argv[] = {program.c_str(), filter.c_str(), nullptr};
  GError* failure = nullptr;
  GSubprocess* child = g_subprocess_launcher_spawnv(launcher, argv, &failure);
  g_object_unref(launcher);
  ChildEnd end;
  if (!child) {
    end.output = std::string{"cannot start the child: "} + failure->message;
    g_error_free(failure);
  } else {
    bool ended = false;
    g_subprocess_wait_async(child, nullptr, +[](GObject*, GAsyncResult*, gpointer flag) {
      *static_cast<bool*>(flag) = true;
    }, &ended);
    const bool inTime = spin_until([&] { return ended; }, bound);
    if (!inTime) {
      g_subprocess_force_exit(child);
      spin_until([&] { return ended; });
    }
    if (inTime && g_subprocess_get_if_exited(child)) end.status = g_subprocess_get_exit_status(child);
    g_object_unref(child);
    std::ifstream in(output, std::ios::binary);
    end.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(output);
  return end;
}

class Closing : public ::testing::TestWithParam<Case> {};

TEST_P(Closing, EndsTheProcessWithStatusZeroWhileAPageDialogShowsOrIsAskedForAgain) {
  if (std::getenv(kChildRole)) close_during(GetParam());
  const ChildEnd end = run_in_child(90s);
  // What the child and the web engine's processes reported so far, for the reader of this test's output.
  std::cerr << end.output;
  EXPECT_EQ(end.status, 0) << "3: no dialog showed; 4: the window stayed open after the close; 5: the run failed";
}

INSTANTIATE_TEST_SUITE_P(PageDialogs, Closing, ::testing::ValuesIn(kCases), [](const ::testing::TestParamInfo<Case>& param) {
  std::string name;
  for (const char c : param.param.name) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name;
});

}  // namespace
}  // namespace orvelle::shell::testing
