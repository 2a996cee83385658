#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <vector>

#include "shell/core/policy/page_dialogs.hpp"
#include "shell/gtk/glib/owned.hpp"
#include "shell/gtk/glib/owned_widget.hpp"
#include "shell/gtk/glib/signal_connection.hpp"

namespace orvelle::shell::gtk {

// The dialogs a window's page opens (alert, confirm, prompt, print, file chooser), shown by the shell
// itself: none runs a loop of its own or takes a grab (a modal window's grab would cover the page's window
// too, which then ignores its close request), so that window's close button always works. A kind the user
// dismissed stays shut as the dialog gate decides; its requests are answered as dismissed.
class PageDialogs {
 public:
  PageDialogs(GtkWindow* window, WebKitWebView* view);
  ~PageDialogs();
  PageDialogs(const PageDialogs&) = delete;
  PageDialogs& operator=(const PageDialogs&) = delete;

  // Another document replaced the one before: its dialogs' kinds open again, and a print dialog, which would
  // print the new document, goes.
  void document_replaced();

 private:
  struct Open;
  // The one file chooser of the page; a request while it shows is cancelled.
  struct FileChooser {
    GObjectPtr<GtkFileChooserNative> dialog;
    GObjectPtr<WebKitFileChooserRequest> request;
    SignalConnection response;
  };

  static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static gboolean on_print(WebKitWebView* view, WebKitPrintOperation* operation, gpointer self);
  static gboolean on_user_input(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_response(GtkDialog* dialog, gint response, gpointer open);
  static gboolean on_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer self);
  static void on_file_chooser_response(GtkNativeDialog* dialog, gint response, gpointer self);

  void show(std::unique_ptr<Open> open);
  void answer(Open& open, gint response);
  void close(Open& open);
  void close_file_chooser(bool accepted);

  GtkWindow* window_;
  WebKitWebView* view_;
  policy::DialogGate gate_;
  std::vector<std::unique_ptr<Open>> open_;
  std::optional<FileChooser> chooser_;
  SignalConnection scriptDialogs_;
  SignalConnection prints_;
  SignalConnection fileChoosers_;
  SignalConnection clicks_;
  SignalConnection keys_;
};

}  // namespace orvelle::shell::gtk
