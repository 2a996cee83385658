/*
 * Shows a blocking GTK error dialog for a missing engine piece. It initialises GTK, builds a
 * message dialog from the product name and the error's text, and runs it until the user responds.
 * It opens the download page only on that button's response, then destroys the dialog.
 */
#include "shell/gtk/engine_dialog/missing_engine_dialog.hpp"

#include <gtk/gtk.h>

#include "shell/gtk/glib/owned.hpp"

namespace orvelle::shell::gtk {
namespace {

// A positive response id, apart from GTK's predefined responses, which are all negative.
constexpr gint kOpenDownloadPage = 1;

// The error's text as a sentence.
std::string sentence(std::string text) {
  // Capitalises the first ASCII letter and adds a full stop: "no such file" becomes "No such
  // file.", and an empty text becomes ".".
  if (!text.empty()) text[0] = g_ascii_toupper(text[0]);
  return text + ".";
}

void open_download_page(GtkWidget* dialog, const std::function<void(const std::string&)>& openOnDesktop) {
  if (openOnDesktop) {
    openOnDesktop(kEngineDownloadPage);
    return;
  }
  // The launch context ties the opened program to the dialog's display.
  auto launch = adopt(gdk_display_get_app_launch_context(gtk_widget_get_display(dialog)));
  GErrorPtr ignored;
  // Without a handler for the address nothing opens, as in any other program on this desktop.
  (void)g_app_info_launch_default_for_uri(kEngineDownloadPage, G_APP_LAUNCH_CONTEXT(launch.get()), out(ignored));
}

}  // namespace

void show_missing_engine_dialog(const ShellError& missing, std::string_view product,
                                const std::function<void(const std::string&)>& openOnDesktop) {
  if (!gtk_init_check(nullptr, nullptr)) return;
  const std::string name{product};
  const std::string headline = name + " cannot start: a piece of its web engine is missing.";
  const std::string advice = "Install the web engine, WebKitGTK 4.1, from the package libwebkit2gtk-4.1-0 on its "
                             "download page, then start " + name + " again. If this message comes back, install " +
                             name + " again.";
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s", headline.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "Error");
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s\n\n%s",
                                           sentence(error_text(missing)).c_str(), advice.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Close", GTK_RESPONSE_CLOSE, "Open the _download page", kOpenDownloadPage,
                         nullptr);
  // Enter picks the download page. Closing the window or pressing Close gives another response, so
  // nothing opens.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kOpenDownloadPage);
  if (gtk_dialog_run(GTK_DIALOG(dialog)) == kOpenDownloadPage) open_download_page(dialog, openOnDesktop);
  gtk_widget_destroy(dialog);
}

}  // namespace orvelle::shell::gtk

// The one symbol of the shell's own that the dialog module exports, named by kDialogEntrySymbol.
extern "C" [[gnu::visibility("default")]] const orvelle::shell::gtk::DialogEntry orvelle_missing_engine_dialog_entry =
    &orvelle::shell::gtk::show_missing_engine_dialog;
