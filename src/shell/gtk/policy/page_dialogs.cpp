/*
 * Shows a page's alerts, confirms, prompts and print requests as the shell's own non-blocking
 * dialogs, and its file requests as a native file chooser. Each script or print request first asks
 * the DialogGate for a ticket, and a request given none is answered as dismissed. A granted
 * request becomes an Open record holding the ticket, a reference to the request and the dialog.
 * The record stays in open_ until the dialog's response reaches answer, which tells the gate how
 * it closed and then erases the record; erasing it answers the page. Key and button presses on the
 * view count as user interaction for the gate.
 */
#include "shell/gtk/policy/page_dialogs.hpp"

#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

namespace orvelle::shell::gtk {
namespace {

using policy::PageDialog;

// A before-unload confirm has no kind, so on_script_dialog returns FALSE and the engine handles it
// itself.
std::optional<PageDialog> kind_of(WebKitScriptDialog* dialog) {
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: return PageDialog::Alert;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: return PageDialog::Confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: return PageDialog::Prompt;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: return std::nullopt;
  }
  return std::nullopt;
}

// What the page gets from a dialog the user dismissed: confirm() false, prompt() null.
void answer_dismissed(WebKitScriptDialog* dialog) {
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
  }
}

// The most bytes of a page's text that a dialog shows: laying out megabytes of text would hold the main
// loop for seconds.
constexpr std::size_t kMaxShownBytes = 4096;

// `text` (UTF-8) cut at a character to at most kMaxShownBytes bytes, an ellipsis marking the cut.
std::string shown(const char* text) {
  std::string_view whole{text ? text : ""};
  if (whole.size() <= kMaxShownBytes) return std::string{whole};
  std::size_t end = kMaxShownBytes;
  while (end > 0 && (static_cast<unsigned char>(whole[end]) & 0xC0) == 0x80) --end;
  // The result can be up to three bytes longer than kMaxShownBytes, the UTF-8 length of the
  // ellipsis.
  return std::string{whole.substr(0, end)} + "\u2026";
}

// The page's request of a script dialog, answered (closed) when its holder goes.
void answer_and_release(WebKitScriptDialog* dialog) {
  // Closed before unref, so the reference still keeps the request alive while it is answered.
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
}
using ScriptDialogPtr = Owned<WebKitScriptDialog, answer_and_release>;

}  // namespace

// Goes in the reverse order: the dialog's window, then the page's request.
struct PageDialogs::Open {
  // Lets the static on_response reach its PageDialogs from the record pointer alone.
  PageDialogs* owner;
  policy::DialogGate::Ticket ticket;
  // Only script requests set script and only print requests set print; answer tells the two apart
  // by script.
  ScriptDialogPtr script{};
  GObjectPtr<WebKitPrintOperation> print{};
  OwnedWidget dialog{};
  // Set only for prompts, and read only for them.
  GtkEntry* entry = nullptr;
  // Declared last: disconnected before the dialog goes.
  SignalConnection response{};
};

PageDialogs::PageDialogs(GtkWindow* window, WebKitWebView* view)
    : window_(window),
      view_(view),
      scriptDialogs_(connect(view, "script-dialog", &PageDialogs::on_script_dialog, this)),
      prints_(connect(view, "print", &PageDialogs::on_print, this)),
      fileChoosers_(connect(view, "run-file-chooser", &PageDialogs::on_file_chooser, this)),
      clicks_(connect(view, "button-press-event", &PageDialogs::on_user_input, this)),
      keys_(connect(view, "key-press-event", &PageDialogs::on_user_input, this)) {}

// Closing from the back erases one record at a time, and each erased record answers its request;
// the file chooser is then cancelled if one is showing.
PageDialogs::~PageDialogs() {
  while (!open_.empty()) close(*open_.back());
  close_file_chooser(false);
}

gboolean PageDialogs::on_script_dialog(WebKitWebView*, WebKitScriptDialog* script, gpointer self) {
  auto* dialogs = static_cast<PageDialogs*>(self);
  const auto kind = kind_of(script);
  if (!kind) return FALSE;
  const auto ticket = dialogs->gate_.open(*kind);
  if (!ticket) {
    // Returning TRUE with the dismissed answer keeps the engine from showing a dialog of its own.
    answer_dismissed(script);
    return TRUE;
  }
  const bool alert = *kind == PageDialog::Alert;
  // No modal flag and no gtk_dialog_run, so no grab and no nested loop; the answer comes later
  // through the response signal.
  GtkWidget* dialog = gtk_message_dialog_new(dialogs->window_, GTK_DIALOG_DESTROY_WITH_PARENT,
                                             alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
                                             alert ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
                                             shown(webkit_script_dialog_get_message(script)).c_str());
  // The record takes its own reference to the request; answer_and_release gives it up when the
  // record goes.
  auto open = std::make_unique<Open>(
      Open{.owner = dialogs,
           .ticket = *ticket,
           .script = ScriptDialogPtr{webkit_script_dialog_ref(script)},
           .dialog = OwnedWidget{dialog}});
  if (*kind == PageDialog::Prompt) {
    open->entry = GTK_ENTRY(gtk_entry_new());
    gtk_entry_set_text(open->entry, shown(webkit_script_dialog_prompt_get_default_text(script)).c_str());
    // Enter in the entry fires the default response, which is set to OK below.
    gtk_entry_set_activates_default(open->entry, TRUE);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog))),
                     GTK_WIDGET(open->entry), FALSE, FALSE, 0);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  dialogs->show(std::move(open));
  return TRUE;
}

gboolean PageDialogs::on_print(WebKitWebView*, WebKitPrintOperation* operation, gpointer self) {
  auto* dialogs = static_cast<PageDialogs*>(self);
  const auto ticket = dialogs->gate_.open(PageDialog::Print);
  // Handled either way: the engine's own print dialog would run a loop of its own.
  if (!ticket) return TRUE;
  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, dialogs->window_);
  auto* unix = GTK_PRINT_UNIX_DIALOG(dialog);
  if (GtkPrintSettings* settings = webkit_print_operation_get_print_settings(operation)) {
    gtk_print_unix_dialog_set_settings(unix, settings);
  }
  if (GtkPageSetup* setup = webkit_print_operation_get_page_setup(operation)) {
    gtk_print_unix_dialog_set_page_setup(unix, setup);
  }
  gtk_print_unix_dialog_set_embed_page_setup(unix, TRUE);
  auto open = std::make_unique<Open>(
      Open{.owner = dialogs, .ticket = *ticket, .print = retain(operation), .dialog = OwnedWidget{dialog}});
  dialogs->show(std::move(open));
  return TRUE;
}

gboolean PageDialogs::on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self) {
  auto* dialogs = static_cast<PageDialogs*>(self);
  // Only one chooser at a time; a second request is cancelled at once.
  if (dialogs->chooser_) {
    webkit_file_chooser_request_cancel(request);
    return TRUE;
  }
  const bool multiple = webkit_file_chooser_request_get_select_multiple(request);
  auto chooser = adopt(gtk_file_chooser_native_new(multiple ? "Select Files" : "Select File", dialogs->window_,
                                                   GTK_FILE_CHOOSER_ACTION_OPEN, "_Select", "_Cancel"));
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser.get()), multiple);
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
    gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser.get()), filter);
  }
  auto response = connect(chooser.get(), "response", &PageDialogs::on_file_chooser_response, dialogs);
  dialogs->chooser_ = FileChooser{std::move(chooser), retain(request), std::move(response)};
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialogs->chooser_->dialog.get()));
  return TRUE;
}

void PageDialogs::on_file_chooser_response(GtkNativeDialog*, gint response, gpointer self) {
  static_cast<PageDialogs*>(self)->close_file_chooser(response == GTK_RESPONSE_ACCEPT);
}

void PageDialogs::close_file_chooser(bool accepted) {
  if (!chooser_) return;
  // chooser_ is emptied before anything is answered, so a request arriving meanwhile can open a
  // new chooser; the local keeps the dialog and the request alive until this method returns.
  FileChooser chooser = std::move(*chooser_);
  chooser_.reset();
  // Disconnected first, so no response from the dialog being destroyed reaches this object.
  chooser.response.disconnect();
  std::vector<std::string> files;
  if (accepted) {
    GSList* chosen = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser.dialog.get()));
    for (GSList* f = chosen; f; f = f->next) files.emplace_back(static_cast<char*>(f->data));
    g_slist_free_full(chosen, g_free);
  }
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser.dialog.get()));
  // A dismissal, or an acceptance with no file names, cancels the request.
  if (files.empty()) {
    webkit_file_chooser_request_cancel(chooser.request.get());
    return;
  }
  // The pointers point into files, which outlives the call; the trailing null ends the array.
  std::vector<const gchar*> names;
  for (const auto& f : files) names.push_back(f.c_str());
  names.push_back(nullptr);
  webkit_file_chooser_request_select_files(chooser.request.get(), names.data());
}

void PageDialogs::show(std::unique_ptr<Open> open) {
  // The handler's data is the record, whose address stays the same when its unique_ptr moves into
  // open_.
  open->response = connect(open->dialog.get(), "response", &PageDialogs::on_response, open.get());
  gtk_widget_show_all(open->dialog.get());
  open_.push_back(std::move(open));
}

void PageDialogs::on_response(GtkDialog*, gint response, gpointer data) {
  auto& open = *static_cast<Open*>(data);
  open.owner->answer(open, response);
}

void PageDialogs::answer(Open& open, gint response) {
  bool accepted = false;
  if (open.script) {
    // An alert's OK never counts as accepted, so the gate is told that every alert closed
    // dismissed.
    accepted = response == GTK_RESPONSE_OK && open.ticket.kind != PageDialog::Alert;
    if (open.ticket.kind == PageDialog::Confirm) {
      webkit_script_dialog_confirm_set_confirmed(open.script.get(), accepted);
    }
    if (open.ticket.kind == PageDialog::Prompt && accepted) {
      // The text is read before the record, and with it the entry's dialog, is destroyed.
      webkit_script_dialog_prompt_set_text(open.script.get(), gtk_entry_get_text(open.entry));
    }
  } else if (response == GTK_RESPONSE_OK) {
    auto* unix = GTK_PRINT_UNIX_DIALOG(open.dialog.get());
    // With no printer selected, accepted stays false and the print dialog closes as dismissed.
    if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(unix)) {
      auto settings = adopt(gtk_print_unix_dialog_get_settings(unix));
      gtk_print_settings_set_printer(settings.get(), gtk_printer_get_name(printer));
      webkit_print_operation_set_print_settings(open.print.get(), settings.get());
      webkit_print_operation_set_page_setup(open.print.get(), gtk_print_unix_dialog_get_page_setup(unix));
      webkit_print_operation_print(open.print.get());
      // The dialog still has work of its own queued once printing has started: the print operation holds it
      // from here on, and destroys it when printing ends.
      open.response.disconnect();
      // Released, so erasing the record below leaves the widget alive.
      GtkWidget* printing = open.dialog.release();
      gtk_widget_hide(printing);
      // The released reference passes to the handler's destroy notify, which drops it when the
      // handler goes; until then "finished" can still destroy the widget.
      g_signal_connect_data(open.print.get(), "finished", G_CALLBACK(+[](WebKitPrintOperation*, gpointer dialog) {
        gtk_widget_destroy(GTK_WIDGET(dialog));
      }), printing, +[](gpointer dialog, GClosure*) { g_object_unref(dialog); }, GConnectFlags{});
      accepted = true;
    }
  }
  // The record is gone after close, so nothing here uses it afterwards.
  gate_.closed(open.ticket, !accepted);
  close(open);
}

void PageDialogs::close(Open& open) {
  // The record's fields go in reverse order: the response connection, the dialog, the print
  // operation, and last the script request, which is answered then.
  std::erase_if(open_, [&](const auto& held) { return held.get() == &open; });
}

gboolean PageDialogs::on_user_input(GtkWidget*, GdkEvent*, gpointer self) {
  // Returning FALSE lets the event go on to the page.
  static_cast<PageDialogs*>(self)->gate_.user_interacted();
  return FALSE;
}

void PageDialogs::document_replaced() {
  gate_.document_replaced();
  // A print dialog would print the new document; the old document's script dialogs hold its script.
  for (std::size_t i = open_.size(); i-- > 0;) {
    if (open_[i]->print) close(*open_[i]);
  }
}

}  // namespace orvelle::shell::gtk
