#include "shell/gtk/gtk_downloads.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "shell/core/policy/download_names.hpp"
#include "shell/core/state/base_paths.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace orvelle::shell::gtk {
namespace {

namespace fs = std::filesystem;

constexpr int kTemporaryAttempts = 16;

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

std::string random_token() {
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string token;
  for (int i = 0; i < 6; ++i) token += kLetters[static_cast<std::size_t>(g_random_int_range(0, kLetters.size()))];
  return token;
}

// A new, empty file beside `target`, created here so that no file that was there is ever written; the
// mode is what the user's mask leaves of a regular file's.
std::expected<fs::path, std::string> create_temporary(const fs::path& target) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const fs::path candidate =
        target.parent_path() / policy::temporary_name(target.filename().string(), random_token());
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) return std::unexpected(std::string{std::strerror(errno)});
  }
  return std::unexpected(std::string{std::strerror(EEXIST)});
}

// Puts the complete file in place; over a file of that name only when the user agreed to replace it.
std::expected<void, std::string> put_in_place(const fs::path& temporary, const fs::path& target, bool replace) {
  const int done = replace ? ::rename(temporary.c_str(), target.c_str())
                           : ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (done != 0) return std::unexpected(std::string{std::strerror(errno)});
  return {};
}

GtkWindow* window_of(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// Tells the user that a download they chose to save could not be; the message waits for no answer.
void tell_failure(GtkWindow* parent, const fs::path& target, const std::string& reason) {
  GtkWidget* message = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_ERROR,
                                              GTK_BUTTONS_CLOSE, "The download could not be saved as %s: %s",
                                              target.c_str(), reason.c_str());
  g_signal_connect(message, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(message);
}

}  // namespace

struct Downloads::Transfer {
  Downloads* owner;
  GObjectPtr<WebKitDownload> download;
  GObjectPtr<GtkFileChooserNative> dialog{};
  fs::path target{};
  fs::path temporary{};
  bool replace = false;
  bool failed = false;
};

Downloads::Downloads() = default;

Downloads::~Downloads() {
  for (const auto& t : transfers_) {
    g_signal_handlers_disconnect_by_data(t->download.get(), t.get());
    close_dialog(*t);
    webkit_download_cancel(t->download.get());
    if (!t->temporary.empty()) ::unlink(t->temporary.c_str());
  }
  for (WebKitWebContext* context : contexts_) g_signal_handlers_disconnect_by_data(context, this);
}

void Downloads::watch(WebKitWebContext* context) {
  contexts_.push_back(context);
  g_signal_connect(context, "download-started", G_CALLBACK(&Downloads::on_started), this);
}

void Downloads::on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  auto* owner = static_cast<Downloads*>(self);
  auto& t = *owner->transfers_.emplace_back(
      std::make_unique<Transfer>(Transfer{owner, GObjectPtr<WebKitDownload>{WEBKIT_DOWNLOAD(g_object_ref(download))}}));
  g_signal_connect(download, "decide-destination", G_CALLBACK(&Downloads::on_decide_destination), &t);
  g_signal_connect(download, "failed", G_CALLBACK(&Downloads::on_failed), &t);
  g_signal_connect(download, "finished", G_CALLBACK(&Downloads::on_finished), &t);
}

gboolean Downloads::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& t = *static_cast<Transfer*>(data);
  if (t.owner->asking_) {
    webkit_download_cancel(download);
  } else {
    t.owner->ask(t, suggested);
  }
  // The destination is set later, or never: the engine's own choice is never made.
  return TRUE;
}

void Downloads::ask(Transfer& t, const char* suggested) {
  t.dialog = adopt(gtk_file_chooser_native_new("Save File", window_of(t.download.get()), GTK_FILE_CHOOSER_ACTION_SAVE,
                                               "_Save", "_Cancel"));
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
  g_signal_connect(t.dialog.get(), "response", G_CALLBACK(&Downloads::on_response), &t);
  asking_ = &t;
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(t.dialog.get()));
}

void Downloads::on_response(GtkNativeDialog*, gint response, gpointer data) {
  auto& t = *static_cast<Transfer*>(data);
  std::optional<fs::path> target;
  if (response == GTK_RESPONSE_ACCEPT) {
    GCharPtr file{gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(t.dialog.get()))};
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
  // The dialog asked before it answered with a file that exists, so the user agreed to replace it.
  std::error_code ignored;
  t.replace = fs::exists(fs::symlink_status(target, ignored));
  t.target = target;
  auto temporary = create_temporary(target);
  if (!temporary) {
    tell_failure(window_of(t.download.get()), target, temporary.error());
    webkit_download_cancel(t.download.get());
    return;
  }
  t.temporary = *temporary;
  // The engine writes over the file made for it, and only over that one.
  webkit_download_set_allow_overwrite(t.download.get(), TRUE);
  webkit_download_set_destination(t.download.get(), t.temporary.c_str());
}

void Downloads::on_failed(WebKitDownload*, GError*, gpointer data) { static_cast<Transfer*>(data)->failed = true; }

void Downloads::on_finished(WebKitDownload*, gpointer data) {
  auto& t = *static_cast<Transfer*>(data);
  t.owner->finish(t);
}

void Downloads::finish(Transfer& t) {
  close_dialog(t);
  if (!t.temporary.empty()) {
    if (t.failed) {
      ::unlink(t.temporary.c_str());
    } else if (const auto placed = put_in_place(t.temporary, t.target, t.replace); !placed) {
      ::unlink(t.temporary.c_str());
      tell_failure(window_of(t.download.get()), t.target, placed.error());
    }
  }
  g_signal_handlers_disconnect_by_data(t.download.get(), &t);
  std::erase_if(transfers_, [&](const auto& held) { return held.get() == &t; });
}

void Downloads::close_dialog(Transfer& t) {
  if (asking_ == &t) asking_ = nullptr;
  if (!t.dialog) return;
  g_signal_handlers_disconnect_by_data(t.dialog.get(), &t);
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(t.dialog.get()));
  t.dialog.reset();
}

}  // namespace orvelle::shell::gtk
