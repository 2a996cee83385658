#include "shell/gtk/policy/downloads.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "shell/core/policy/download_names.hpp"
#include "shell/core/state/base_paths.hpp"
#include "shell/gtk/policy/download_files.hpp"

namespace orvelle::shell::gtk {
namespace {

namespace fs = std::filesystem;

policy::UserFolders user_folders() {
  const paths::Environment env = paths::system_environment({}, std::nullopt);
  const auto located = [&](paths::BaseDirectory d) -> std::optional<std::string> {
    auto found = paths::locate(d, env);
    return found ? std::optional{*found} : std::nullopt;
  };
  return {.home = located(paths::BaseDirectory::Home),
          .download = located(paths::BaseDirectory::Download),
          .documents = located(paths::BaseDirectory::Document),
          .is_folder = [](const std::string& p) {
            std::error_code ignored;
            return fs::is_directory(p, ignored);
          },
          .same_folder = [](const std::string& a, const std::string& b) {
            std::error_code ignored;
            return fs::equivalent(a, b, ignored);
          }};
}

// The conventional download folder, made when no folder to propose exists, with the mode the desktop's
// user-directory tool gives it; a name already taken, by a file or a link too, is left as it is.
std::optional<std::string> made_download_folder(const policy::UserFolders& folders) {
  const auto folder = policy::download_folder_to_make(folders);
  if (!folder || ::mkdir(folder->c_str(), 0755) != 0) return std::nullopt;
  return folder;
}

// A file name as the user reads it: in UTF-8 whatever the file system's encoding.
std::string display_name(const fs::path& file) {
  const GCharPtr shown{g_filename_display_name(file.c_str())};
  return shown.get();
}

}  // namespace

struct Downloads::Transfer {
  Downloads* owner;
  GObjectPtr<WebKitDownload> download;
  GObjectPtr<GtkFileChooserNative> dialog{};
  fs::path target{};
  fs::path temporary{};
  // The user agreed to replace the file of the chosen name.
  bool replace = false;
  // Why the engine says the download failed.
  std::optional<GErrorPtr> failure{};
  SignalConnection response{};
  SignalConnection decide{};
  SignalConnection failed{};
  SignalConnection finished{};
};

Downloads::Downloads(GtkWindow* window, SaveDialogTurn& turn) : window_(window), turn_(turn) {}

Downloads::~Downloads() {
  for (const auto& t : transfers_) {
    t->decide.disconnect();
    t->failed.disconnect();
    t->finished.disconnect();
    close_dialog(*t);
    webkit_download_cancel(t->download.get());
    if (!t->temporary.empty()) ::unlink(t->temporary.c_str());
  }
}

void Downloads::take(WebKitDownload* download) {
  auto& t = *transfers_.emplace_back(std::make_unique<Transfer>(Transfer{this, retain(download)}));
  t.decide = connect(download, "decide-destination", &Downloads::on_decide_destination, &t);
  t.failed = connect(download, "failed", &Downloads::on_failed, &t);
  t.finished = connect(download, "finished", &Downloads::on_finished, &t);
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& t = *static_cast<Transfer*>(data);
  if (t.owner->turn_.take(&t)) {
    t.owner->ask(t, suggested);
  } else {
    webkit_download_cancel(download);
  }
  // The destination is set later, or never: the engine's own choice is never made.
  return TRUE;
}

void Downloads::ask(Transfer& t, const char* suggested) {
  t.dialog = adopt(gtk_file_chooser_native_new("Save File", window_, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel"));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(t.dialog.get());
  // Without a grab, which would cover the page's window and keep it from closing.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(t.dialog.get()), FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const policy::UserFolders folders = user_folders();
  auto folder = policy::proposed_folder(folders);
  if (!folder) folder = made_download_folder(folders);
  if (folder) gtk_file_chooser_set_current_folder(chooser, folder->c_str());
  gtk_file_chooser_set_current_name(chooser, policy::safe_file_name(suggested ? suggested : "").c_str());
  t.response = connect(t.dialog.get(), "response", &Downloads::on_response, &t);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(t.dialog.get()));
}

void Downloads::on_response(GtkNativeDialog*, gint response, gpointer data) {
  auto& t = *static_cast<Transfer*>(data);
  std::optional<fs::path> target;
  if (response == GTK_RESPONSE_ACCEPT) {
    const GCharPtr file{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(t.dialog.get()))};
    if (file) target = fs::path{file.get()};
  }
  t.owner->close_dialog(t);
  if (target) {
    t.owner->chosen(t, *target);
  } else {
    webkit_download_cancel(t.download.get());
  }
}

void Downloads::chosen(Transfer& t, const fs::path& target) {
  // The dialog asked before it answered with a file that exists, so the user agreed to replace that name.
  std::error_code ignored;
  t.replace = fs::exists(fs::symlink_status(target, ignored));
  t.target = target;
  auto temporary = create_temporary(target);
  if (!temporary) {
    tell_failure(t, temporary.error());
    webkit_download_cancel(t.download.get());
    return;
  }
  t.temporary = *temporary;
  // The engine writes over the file made for it, and only over that one.
  webkit_download_set_allow_overwrite(t.download.get(), TRUE);
  webkit_download_set_destination(t.download.get(), t.temporary.c_str());
}

void Downloads::on_failed(WebKitDownload*, GError* error, gpointer data) {
  static_cast<Transfer*>(data)->failure = GErrorPtr{g_error_copy(error)};
}

void Downloads::on_finished(WebKitDownload*, gpointer data) {
  auto& t = *static_cast<Transfer*>(data);
  t.owner->finish(t);
}

void Downloads::finish(Transfer& t) {
  close_dialog(t);
  if (!t.temporary.empty()) {
    if (t.failure) {
      ::unlink(t.temporary.c_str());
      // The user or the shell cancelled it; any other failure is told.
      if (!g_error_matches(t.failure->get(), WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
        tell_failure(t, (*t.failure)->message);
      }
    } else if (const auto placed = place_download(t.temporary, t.target, t.replace); !placed) {
      tell_failure(t, placed.error() + "; it was kept as " + display_name(t.temporary));
    }
  }
  std::erase_if(transfers_, [&](const auto& held) { return held.get() == &t; });
}

void Downloads::close_dialog(Transfer& t) {
  turn_.give_back(&t);
  if (!t.dialog) return;
  t.response.disconnect();
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(t.dialog.get()));
  t.dialog.reset();
}

// Tells the user that a download they chose to save could not be; the message waits for no answer.
void Downloads::tell_failure(const Transfer& t, const std::string& reason) const {
  GtkWidget* message =
      gtk_message_dialog_new(window_, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                             "The download could not be saved as %s: %s", display_name(t.target).c_str(),
                             reason.c_str());
  g_signal_connect(message, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(message);
}

}  // namespace orvelle::shell::gtk
