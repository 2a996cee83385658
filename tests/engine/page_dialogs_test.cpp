// The dialogs a page opens: a kind the user dismissed stays shut for that document until the user clicks
// or types in the page, so that no page can hold the user in a dialog.

#include <gtest/gtest.h>

#include <gtk/gtkunixprint.h>

#include <filesystem>

#include "harness.hpp"
#include "shell/gtk/glib/owned.hpp"
#include "shell/gtk/run/native_access.hpp"

namespace orvelle::shell::testing {
namespace {

using nlohmann::json;

// A script dialog of the page's window.
const WindowWatch::Match kScriptDialog = [](const WindowWatch::Shown& s) {
  // Matches on the dialog's type and its parent's type only, so alert, confirm and prompt all fall
  // under this one match and share one count; each check compares the count before and after a
  // single call.
  return s.type == GTK_TYPE_MESSAGE_DIALOG && s.parent == GTK_TYPE_WINDOW;
};
// The print dialog is matched by GTK's print dialog type alone.
const WindowWatch::Match kPrintDialog = of_type(GTK_TYPE_PRINT_UNIX_DIALOG);

// One way a page opens a dialog, with how the test dismisses it and the answer the page's call
// then returns.
struct Kind {
  // A JavaScript expression; start() runs it in a task of the page.
  std::string call;
  // The match used both to wait for the dialog's window and to count how many have been shown.
  WindowWatch::Match dialog;
  // The response that dismisses it, and what the page gets then.
  int dismiss;
  // Compared with what answer() reads back; "undefined" is the string that start's script stores
  // when the call returns undefined, because JSON has no undefined.
  json dismissed;
};

// Cancelling confirm gives false and cancelling prompt gives null; alert and print return
// undefined whichever way they close.
const std::vector<Kind> kKinds{
    {"alert('a')", kScriptDialog, GTK_RESPONSE_OK, "undefined"},
    {"confirm('c')", kScriptDialog, GTK_RESPONSE_CANCEL, false},
    {"prompt('p', 'default')", kScriptDialog, GTK_RESPONSE_CANCEL, nullptr},
    {"window.print()", kPrintDialog, GTK_RESPONSE_CANCEL, "undefined"},
};

// Makes the call from a task of the page's own, without waiting: a dialog holds the page's script.
void start(WebKitWebView* view, const std::string& call) {
  // window.answered is reset before the task is queued, so answer() cannot pick up the result of
  // an earlier call; setTimeout(…, 0) lets evaluate return at once while the queued task is the
  // one held by the dialog.
  const std::string script = "window.answered = false; setTimeout(() => { const r = " + call +
                             "; window.answer = r === undefined ? 'undefined' : r; window.answered = true; }, 0);";
  // No callback is passed, so a script that throws shows up only as answer() timing out.
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Polls until the page's task has set window.answered, then returns the stored result; if
// spin_until gives up, the EXPECT fails and whatever state was last read is returned.
json answer(WebKitWebView* view) {
  json state;
  EXPECT_TRUE(spin_until([&] {
    state = js(view, "return [window.answered, window.answer];");
    return state[0] == true;
  }));
  return state[1];
}

// A click and a key press of the user, as the display server hands them to the program.
void click(WebKitWebView* view) {
  // The events go straight into GTK's dispatch with the seat's pointer as their device, so they
  // reach the page as input from the user and not as events raised by its script.
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
  // A press and then a release, each built as a new event, make one full click of button 1 at (5,
  // 5) in the view.
  for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free drops the event's reference to its window, so one is taken here for each
    // event.
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = 5;
    event->button.y = 5;
    event->button.button = 1;
    gdk_event_set_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// Focus is moved to the view first so the key press lands in the page; Shift on its own is a key
// press that types no text.
void type_key(WebKitWebView* view) {
  gtk_widget_grab_focus(GTK_WIDGET(view));
  press_key(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))), GDK_KEY_Shift_L);
}

// Each call serves a fresh one-page dashboard on loopback and starts a new run of the shell, so
// the dismissed kinds start out empty; body runs only after the page has loaded. The body style
// makes it fill the viewport, so a click near the corner falls on the page.
void with_dashboard(const std::function<void(WebKitWebView*)>& body) {
  LoopbackServer dashboard;
  dashboard.page("/", "<!doctype html><title>dashboard</title><body style='height:100vh'></body>");
  ASSERT_TRUE(run_context(test_context(dashboard.root()), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    body(view);
  }));
}

// Opens the dialog and dismisses it as the user does.
void shown_and_dismissed(WebKitWebView* view, const WindowWatch& watch, const Kind& kind) {
  // The count is taken first because the watch sees the dialogs of earlier calls as well, and
  // script dialogs of every kind share one match.
  const std::size_t before = watch.count(kind.dialog);
  start(view, kind.call);
  // wait_for returns null when no matching window shows up in time.
  GtkWindow* dialog = watch.wait_for(kind.dialog);
  ASSERT_NE(dialog, nullptr) << "no dialog";
  EXPECT_EQ(watch.count(kind.dialog), before + 1);
  // Emits the dialog's response as if the user had pressed that button.
  gtk_dialog_response(GTK_DIALOG(dialog), kind.dismiss);
  EXPECT_EQ(answer(view), kind.dismissed);
}

// The call must return the dismissed answer without any new dialog appearing, so the page's script
// is not held.
void answered_unseen(WebKitWebView* view, const WindowWatch& watch, const Kind& kind) {
  const std::size_t before = watch.count(kind.dialog);
  start(view, kind.call);
  EXPECT_EQ(answer(view), kind.dismissed);
  EXPECT_EQ(watch.count(kind.dialog), before) << "a dialog was shown";
}

TEST(PageDialogs, ADismissedKindIsAnsweredAsDismissedUntilTheUserClicksOrTypes) {
  // Clicking and typing each get their own run, so whatever one of them leaves open cannot carry
  // over to the other.
  for (const bool typing : {false, true}) {
    with_dashboard([&](WebKitWebView* view) {
      WindowWatch watch;
      for (const auto& kind : kKinds) {
        SCOPED_TRACE(kind.call + (typing ? " typing" : " clicking"));
        shown_and_dismissed(view, watch, kind);
        answered_unseen(view, watch, kind);
        // A second unseen answer shows that the kind stays shut and was not only skipped once.
        answered_unseen(view, watch, kind);
        // What the page's script does is not the user.
        js(view, R"js(
          document.body.dispatchEvent(new MouseEvent('click', { bubbles: true }));
          document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', bubbles: true }));)js");
        // Events dispatched by the page's script must not open the kind again.
        answered_unseen(view, watch, kind);
        // Real input from the user reopens it: the next call shows the dialog, and dismissing it
        // again shuts the kind again.
        typing ? type_key(view) : click(view);
        shown_and_dismissed(view, watch, kind);
        answered_unseen(view, watch, kind);
      }
      // Other kinds stayed shut, each after its own dismissal, until the document changed.
      load(view, webkit_web_view_get_uri(view));
      for (const auto& kind : kKinds) {
        SCOPED_TRACE(kind.call + " in a new document");
        shown_and_dismissed(view, watch, kind);
        answered_unseen(view, watch, kind);
      }
    });
  }
}

// Two rounds each of confirm and prompt accepted with OK: the page gets true and the text typed
// into the entry, and in the second round both dialogs are still shown.
TEST(PageDialogs, WhatTheUserAcceptsReachesThePageAndLeavesTheKindOpen) {
  with_dashboard([&](WebKitWebView* view) {
    WindowWatch watch;
    for (int round = 0; round < 2; ++round) {
      start(view, "confirm('sure?')");
      GtkWindow* confirm = watch.wait_for(kScriptDialog);
      ASSERT_NE(confirm, nullptr);
      gtk_dialog_response(GTK_DIALOG(confirm), GTK_RESPONSE_OK);
      EXPECT_EQ(answer(view), true);

      start(view, "prompt('name?', 'default')");
      GtkWindow* prompt = watch.wait_for(kScriptDialog);
      ASSERT_NE(prompt, nullptr);
      // The prompt's entry is found among the children of the message area; if there were several,
      // the last one found would be used.
      GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(prompt));
      GList* children = gtk_container_get_children(GTK_CONTAINER(area));
      GtkWidget* entry = nullptr;
      for (GList* c = children; c; c = c->next) {
        if (GTK_IS_ENTRY(c->data)) entry = GTK_WIDGET(c->data);
      }
      // This frees only the list; the widgets stay owned by their container.
      g_list_free(children);
      ASSERT_NE(entry, nullptr);
      EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "default");
      gtk_entry_set_text(GTK_ENTRY(entry), "Ada");
      gtk_dialog_response(GTK_DIALOG(prompt), GTK_RESPONSE_OK);
      EXPECT_EQ(answer(view), "Ada");
    }
    // Two rounds with two dialogs each give four script dialogs in all.
    EXPECT_EQ(watch.count(kScriptDialog), 4u);
  });
}

TEST(PageDialogs, AHugeMessageIsShownCut) {
  with_dashboard([&](WebKitWebView* view) {
    WindowWatch watch;
    // 32 << 20 is 33,554,432 copies of é in the message, and 64 << 20 is 67,108,864 characters in
    // the default text.
    start(view, "prompt('\u00e9'.repeat(32 << 20), 'd'.repeat(64 << 20))");
    GtkWindow* dialog = watch.wait_for(kScriptDialog, kHeavyScript);
    ASSERT_NE(dialog, nullptr);
    char* raw = nullptr;
    // The caller owns the copy of the string that g_object_get returns; text keeps hold of it.
    g_object_get(dialog, "text", &raw, nullptr);
    const gtk::GCharPtr text{raw};
    std::string expected;
    // The shown text must be exactly 2048 é followed by U+2026, the ellipsis.
    for (int i = 0; i < 2048; ++i) expected += "\u00e9";
    EXPECT_EQ(std::string{text.get()}, expected + "\u2026");
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    EXPECT_EQ(answer(view), nullptr);
  });
}

// While the print dialog shows, the page's script goes on, and twenty more print calls return at
// once without opening a second dialog.
TEST(PageDialogs, APrintRequestWhileThePrintDialogShowsIsAnsweredUnseen) {
  with_dashboard([&](WebKitWebView* view) {
    WindowWatch watch;
    start(view, "window.print()");
    GtkWindow* dialog = watch.wait_for(kPrintDialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(answer(view), "undefined") << "the page goes on while the dialog shows";
    EXPECT_EQ(js(view, "for (let i = 0; i < 20; ++i) window.print(); return true;"), true);
    EXPECT_EQ(watch.count(kPrintDialog), 1u);
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  });
}

TEST(PageDialogs, PrintingFromTheDialogPrintsThePageAndLeavesPrintOpen) {
  // mkdtemp replaces the XXXXXX in place, which is why it is given the string's own writable
  // buffer.
  std::string folder = (std::filesystem::temp_directory_path() / "orvelle-print-XXXXXX").string();
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const auto pdf = std::filesystem::path{folder} / "page.pdf";
  with_dashboard([&](WebKitWebView* view) {
    // The page gets some text before it is printed.
    js(view, "document.body.textContent = 'printed page';");
    WindowWatch watch;
    start(view, "window.print()");
    GtkWindow* dialog = watch.wait_for(kPrintDialog);
    ASSERT_NE(dialog, nullptr);
    // The user picks the printer that writes a file.
    auto* unix = GTK_PRINT_UNIX_DIALOG(dialog);
    GtkPrintSettings* settings = gtk_print_settings_new();
    // GTK names that printer in the desktop's language.
    gtk_print_settings_set_printer(settings, g_dgettext("gtk30", "Print to File"));
    gtk::GCharPtr uri{g_filename_to_uri(pdf.c_str(), nullptr, nullptr)};
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri.get());
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gtk_print_unix_dialog_set_settings(unix, settings);
    g_object_unref(settings);
    // The dialog fills in its printer list after it appears; OK is pressed only once the chosen
    // printer has been selected.
    ASSERT_TRUE(spin_until([&] { return gtk_print_unix_dialog_get_selected_printer(unix) != nullptr; }));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    EXPECT_TRUE(spin_until([&] {
      std::error_code ignored;
      // With an error_code, file_size returns uintmax_t(-1) on failure; since that value is also
      // above 0, the second test keeps a missing file from passing.
      return std::filesystem::file_size(pdf, ignored) > 0 && std::filesystem::file_size(pdf, ignored) != std::uintmax_t(-1);
    })) << "nothing was printed";
    // A print that was carried out does not shut the kind, so the next call shows the dialog
    // again.
    start(view, "window.print()");
    GtkWindow* again = watch.wait_for(kPrintDialog);
    ASSERT_NE(again, nullptr) << "printing is no dismissal";
    gtk_dialog_response(GTK_DIALOG(again), GTK_RESPONSE_CANCEL);
  });
  std::error_code ignored;
  // Errors are ignored so that cleaning up cannot fail the test.
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace orvelle::shell::testing
