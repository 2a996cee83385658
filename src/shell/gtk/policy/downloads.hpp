#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/glib/owned.hpp"
#include "shell/gtk/glib/signal_connection.hpp"

namespace orvelle::shell::gtk {

// The one save dialog of the whole program: a download that would ask while another one asks is cancelled,
// not queued.
class SaveDialogTurn {
 public:
  // Whether `holder` may show its dialog now; it then has the turn until it gives it back.
  bool take(const void* holder) noexcept {
    if (holder_ && holder_ != holder) return false;
    holder_ = holder;
    return true;
  }
  void give_back(const void* holder) noexcept {
    if (holder_ == holder) holder_ = nullptr;
  }

 private:
  const void* holder_ = nullptr;
};

// The downloads of a window's pages. Each asks the user where to save it, in the desktop's save dialog, and
// is written to a temporary file of its own that becomes the chosen file only once complete; a download
// that fails or is cancelled, or whose window goes, leaves no file behind. The engine's own handling is
// never reached: it saves unasked and, when a name is taken, deletes or replaces the file or folder of
// that name.
class Downloads {
 public:
  Downloads(GtkWindow* window, SaveDialogTurn& turn);
  // Cancels the downloads still running and removes their temporary files.
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // A download that a page of the window started.
  void take(WebKitDownload* download);

 private:
  struct Transfer;

  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer transfer);
  static void on_response(GtkNativeDialog* dialog, gint response, gpointer transfer);
  static void on_failed(WebKitDownload* download, GError* error, gpointer transfer);
  static void on_finished(WebKitDownload* download, gpointer transfer);

  void ask(Transfer& transfer, const char* suggested);
  void chosen(Transfer& transfer, const std::filesystem::path& target);
  void finish(Transfer& transfer);
  void close_dialog(Transfer& transfer);
  void tell_failure(const Transfer& transfer, const std::string& reason) const;

  GtkWindow* window_;
  SaveDialogTurn& turn_;
  std::vector<std::unique_ptr<Transfer>> transfers_;
};

}  // namespace orvelle::shell::gtk
