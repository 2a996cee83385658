// Closing the window ends the program with status 0 while a page holds a dialog open or keeps asking for
// one. Each run is a child process of its own, which ends the way the program does.

#include <gtest/gtest.h>

#include <gtk/gtkunixprint.h>

#include <cctype>
#include <cstdlib>

#include "harness.hpp"
#include "shell/gtk/native_access.hpp"

namespace orvelle::shell::testing {
namespace {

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
// shows; the program ends the process itself, or this ends it with status 3 (no dialog) or 4 (still open).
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
    spin_until([] { return false; }, 20s);
    std::_Exit(4);
  };
  (void)run(std::move(builder), test_context(dashboard.root()));
  std::_Exit(5);
}

class Closing : public ::testing::TestWithParam<Case> {};

TEST_P(Closing, EndsTheProcessWithStatusZeroWhileAPageDialogShowsOrIsAskedForAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(close_during(GetParam()), ::testing::ExitedWithCode(0), "");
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
