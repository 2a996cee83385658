#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace orvelle::shell::gtk {

// Every download of the watched web contexts asks the user where to save it, in the desktop's save dialog,
// and is written to a temporary file of its own that becomes the chosen file only once complete. The
// engine's own handling is never reached: it saves unasked and, when a name is taken, deletes or replaces
// the file or folder of that name.
class Downloads {
 public:
  Downloads();
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  void watch(WebKitWebContext* context);

 private:
  struct Transfer;

  static void on_started(WebKitWebContext* context, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer transfer);
  static void on_response(GtkNativeDialog* dialog, gint response, gpointer transfer);
  static void on_failed(WebKitDownload* download, GError* error, gpointer transfer);
  static void on_finished(WebKitDownload* download, gpointer transfer);

  void ask(Transfer& transfer, const char* suggested);
  void chosen(Transfer& transfer, const std::filesystem::path& target);
  void finish(Transfer& transfer);
  void close_dialog(Transfer& transfer);

  std::vector<WebKitWebContext*> contexts_;
  std::vector<std::unique_ptr<Transfer>> transfers_;
  // The one download whose dialog is on show; others that start meanwhile are cancelled.
  Transfer* asking_ = nullptr;
};

}  // namespace orvelle::shell::gtk
