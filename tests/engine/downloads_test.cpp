// What becomes of the downloads a page starts: each one asks the user through the save dialog, and no
// file or folder that was there before is ever lost.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "harness.hpp"
#include "shell/core/state/menu_model.hpp"
#include "shell/gtk/glib/owned.hpp"
#include "shell/gtk/run/native_access.hpp"

namespace orvelle::shell::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Binary mode writes the text byte for byte, and opening the stream empties any file already
// there.
void write(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a folder holds: each file with its text, each folder as "<folder>".
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> out;
  // Lists one level only: a folder's content is not compared, just the marker "<folder>".
  for (const auto& entry : fs::directory_iterator(folder)) {
    out[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : read(entry.path());
  }
  return out;
}

std::set<std::string> home_entries() {
  std::set<std::string> entries;
  // Names only, without content, and not recursive.
  for (const auto& entry : fs::directory_iterator(std::getenv("HOME"))) entries.insert(entry.path().filename().string());
  return entries;
}

// Whether the home folder holds nothing but the base folders that each engine test starts with.
bool home_untouched() { return home_entries() == std::set<std::string>{".cache", ".config", ".local"}; }

// How each download of one web context ended.
class DownloadLog {
 public:
  // failed with the GError code; code stays 0 for a completed download.
  struct Ended {
    bool failed = false;
    int code = 0;
  };

  // this is the signal's user data, so the log must not move; copying is deleted for that reason.
  explicit DownloadLog(WebKitWebContext* context) : context_(context) {
    g_signal_connect(context, "download-started", G_CALLBACK(&DownloadLog::on_started), this);
  }
  // Disconnecting on destruction keeps a later signal from reaching a log that no longer exists
  // once the run's callback has returned.
  ~DownloadLog() {
    g_signal_handlers_disconnect_by_data(context_, this);
    // downloads_ holds a reference to each download, so each object is still alive to be
    // disconnected here.
    for (const auto& d : downloads_) g_signal_handlers_disconnect_by_data(d.get(), this);
  }
  DownloadLog(const DownloadLog&) = delete;
  DownloadLog& operator=(const DownloadLog&) = delete;

  std::size_t started() const { return downloads_.size(); }
  const std::vector<Ended>& ended() const { return ended_; }
  // Waits until `count` downloads have ended.
  bool wait_ended(std::size_t count) {
    // Uses the harness's default time bound and returns false if too few downloads ended by then.
    return spin_until([&] { return ended_.size() >= count; });
  }

 private:
  // Gives each download an index: the slot in downloads_ and failures_ stays the same for its
  // lifetime, and the object itself carries the index for the handlers.
  static void on_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
    auto* log = static_cast<DownloadLog*>(self);
    // g_object_ref adds the reference that the GObjectPtr then owns, so the download outlives the
    // engine's own use of it.
    log->downloads_.emplace_back(gtk::GObjectPtr<WebKitDownload>{WEBKIT_DOWNLOAD(g_object_ref(download))});
    // failures_ grows together with downloads_, so both share each index.
    log->failures_.emplace_back(std::nullopt);
    const auto index = log->downloads_.size() - 1;
    // For example, the third download to start gets index 2, stored pointer-sized on the object.
    g_object_set_data(G_OBJECT(download), "test-index", GSIZE_TO_POINTER(index));
    // Records the failure's code in the download's slot; the finished handler reads it later, so a
    // failure is reported only if failed is emitted before finished.
    g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload* d, GError* error, gpointer data) {
      auto* l = static_cast<DownloadLog*>(data);
      l->failures_[GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(d), "test-index"))] = error->code;
    }), log);
    g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* d, gpointer data) {
      auto* l = static_cast<DownloadLog*>(data);
      const auto failure = l->failures_[GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(d), "test-index"))];
      // ended_ is in the order the downloads finished, not the order they started.
      l->ended_.push_back({failure.has_value(), failure.value_or(0)});
    }), log);
  }

  WebKitWebContext* context_;
  // Kept so that the destructor can disconnect the handlers of each download.
  std::vector<gtk::GObjectPtr<WebKitDownload>> downloads_;
  // One slot per download: empty until its failed signal.
  std::vector<std::optional<int>> failures_;
  std::vector<Ended> ended_;
};

// What a download the user cancelled in the save dialog should end with.
const DownloadLog::Ended kCancelled{true, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER};
const DownloadLog::Ended kCompleted{false, 0};

// Lets EXPECT_EQ compare Ended values; PrintTo below makes a mismatch readable.
bool operator==(const DownloadLog::Ended& a, const DownloadLog::Ended& b) {
  return a.failed == b.failed && a.code == b.code;
}
void PrintTo(const DownloadLog::Ended& e, std::ostream* out) {
  *out << (e.failed ? "failed " + std::to_string(e.code) : std::string{"completed"});
}

// Matches the save dialog, which the shell shows as a file chooser dialog.
const WindowWatch::Match kSaveDialog = of_type(GTK_TYPE_FILE_CHOOSER_DIALOG);
// The save dialog's question whether to replace a file.
const WindowWatch::Match kReplaceQuestion = [](const WindowWatch::Shown& s) {
  // g_type_is_a also accepts subclasses; requiring a file chooser as parent keeps out message
  // dialogs that a page raises.
  return g_type_is_a(s.type, GTK_TYPE_MESSAGE_DIALOG) && g_type_is_a(s.parent, GTK_TYPE_FILE_CHOOSER_DIALOG);
};

// The user's download folder is a folder of the test's own while the test runs.
class Downloads : public ::testing::Test {
 protected:
  // Each test gets a fresh temporary root holding Downloads and elsewhere, and the user-directory
  // list names this root's Downloads as the download folder.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvelle-downloads-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the pattern in place; a failed ASSERT here ends SetUp and the
    // test does not run.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    downloads = root / "Downloads";
    elsewhere = root / "elsewhere";
    fs::create_directory(downloads);
    fs::create_directory(elsewhere);
    // user-dirs.dirs under the configuration home is where the XDG user-directory lookup finds the
    // download folder.
    userDirs = fs::path{std::getenv("XDG_CONFIG_HOME")} / "user-dirs.dirs";
    fs::create_directories(userDirs.parent_path());
    // One line in that file's format, for example
    // XDG_DOWNLOAD_DIR="/tmp/orvelle-downloads-ab12cd/Downloads".
    write(userDirs, "XDG_DOWNLOAD_DIR=\"" + downloads.string() + "\"\n");
    // An empty body that hidden frames and download links are appended to.
    dashboard.page("/", "<!doctype html><title>dashboard</title><body></body>");
  }
  void TearDown() override {
    // The error_code overload does not throw, so cleaning up cannot fail the test.
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Runs the program on the dashboard with `body` once its page has loaded.
  void with_dashboard(const std::function<void(WebKitWebView*, DownloadLog&)>& body) {
    // The body runs inside the running program; its log is destroyed before the callback returns,
    // so every signal is disconnected while the web context still exists.
    ASSERT_TRUE(run_context(test_context(dashboard.root()), [&](RunningApp& app) {
      WebKitWebView* view = gtk::native_webview(app, "main");
      wait_loaded(view);
      DownloadLog log{webkit_web_view_get_context(view)};
      body(view, log);
    }));
  }

  // An attachment at `path` that the page loads into a hidden frame.
  void attachment(const std::string& path, const std::string& disposition, std::string body) {
    // The Content-Disposition header makes the engine treat the response as a download, not a
    // page.
    dashboard.answer(path, {.mediaType = "application/octet-stream",
                            .headers = {{"Content-Disposition", disposition}},
                            .body = std::move(body)});
  }

  fs::path root;
  fs::path downloads;
  fs::path elsewhere;
  fs::path userDirs;
  LoopbackServer dashboard;
  WindowWatch dialogs;
};

void hidden_frame(WebKitWebView* view, const std::string& src) {
  // The address goes in as args.src rather than spliced into the script text, so any characters in
  // it are passed as they are.
  js(view, "const f = document.createElement('iframe'); f.hidden = true; f.src = args.src; document.body.append(f);",
     {{"src", src}});
}

std::string current_name(GtkWindow* dialog) {
  // The dialog's name comes as a newly allocated string that GCharPtr frees; with no name it is
  // null and turns into "".
  gtk::GCharPtr name{gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog))};
  return name ? name.get() : "";
}

std::string current_folder(GtkWindow* dialog) {
  // Null while the dialog has no folder yet; that turns into "".
  gtk::GCharPtr folder{gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog))};
  return folder ? folder.get() : "";
}

// The dialog's folder is set while it lists the folder; the proposal is complete once it has one.
std::string proposed_folder(GtkWindow* dialog) {
  // Waits at most five seconds; a dialog that never sets a folder gives "".
  spin_until([&] { return !current_folder(dialog).empty(); }, 5s);
  return current_folder(dialog);
}

// Picks `file` in the save dialog and saves, as the user does.
void save_as(GtkWindow* dialog, const fs::path& file) {
  // The folder is changed first and waited for, so that the name set next and the accept response
  // apply to the folder the test chose.
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), file.parent_path().c_str());
  EXPECT_TRUE(spin_until([&] { return current_folder(dialog) == file.parent_path().string(); }, 5s));
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), file.filename().c_str());
  // ACCEPT is the response of the dialog's save button.
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
}

void respond(GtkWindow* dialog, int response) { gtk_dialog_response(GTK_DIALOG(dialog), response); }

// A link with the download attribute that the page follows.
void download_link(WebKitWebView* view, const std::string& href, const std::string& name) {
  // The href 'blob' is a marker: the page makes a blob URL holding 'blob text'. Any other href is
  // used as it is.
  js(view, R"js(
    const a = document.createElement('a');
    a.href = args.href === 'blob' ? URL.createObjectURL(new Blob(['blob text'])) : args.href;
    a.download = args.name;
    document.body.append(a);
    a.click();)js",
     {{"href", href}, {"name", name}});
}

// Three attachments: one with an empty body and one with content, both named like the user's file,
// and one named like the user's folder. Each is cancelled, and the folder must read the same after
// each.
TEST_F(Downloads, AnAttachmentNamedLikeTheUsersFileAsksFirstAndCancellingChangesNothing) {
  write(downloads / "thesis.odt", "my thesis");
  fs::create_directory(downloads / "notes");
  attachment("/empty", "attachment; filename=\"thesis.odt\"", "");
  attachment("/body", "attachment; filename=\"thesis.odt\"", "the page's content");
  attachment("/folder", "attachment; filename=\"notes\"", "");
  const auto before = contents(downloads);
  with_dashboard([&](WebKitWebView* view, DownloadLog& log) {
    for (const auto& [path, name] : std::vector<std::pair<std::string, std::string>>{
             {"/empty", "thesis.odt"}, {"/body", "thesis.odt"}, {"/folder", "notes"}}) {
      SCOPED_TRACE(path);
      // Counted before the frame starts loading, so the wait below is for this download's end.
      const std::size_t done = log.ended().size();
      hidden_frame(view, path);
      GtkWindow* dialog = dialogs.wait_for(kSaveDialog);
      ASSERT_NE(dialog, nullptr) << "no save dialog";
      EXPECT_EQ(current_name(dialog), name);
      EXPECT_EQ(proposed_folder(dialog), downloads.string());
      // Checked while the dialog is still open.
      EXPECT_EQ(contents(downloads), before) << "nothing is written before the user has chosen";
      respond(dialog, GTK_RESPONSE_CANCEL);
      ASSERT_TRUE(log.wait_ended(done + 1));
      EXPECT_EQ(log.ended().back(), kCancelled);
      EXPECT_EQ(contents(downloads), before);
    }
  });
  EXPECT_EQ(contents(downloads), before);
}

// The main frame's load that became a download is no failed load: the dashboard stays on show.
TEST_F(Downloads, AnAttachmentTheMainFrameOpensAsksAndLeavesTheDashboardOnShow) {
  attachment("/export", "attachment; filename=\"export.csv\"", "a,b");
  with_dashboard([&](WebKitWebView* view, DownloadLog& log) {
    // If the page had been replaced, window.marker would be gone and the query below would return
    // document.URL.
    js(view, "window.marker = 'dashboard'; location.href = '/export';");
    GtkWindow* dialog = dialogs.wait_for(kSaveDialog);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(current_name(dialog), "export.csv");
    respond(dialog, GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(log.wait_ended(1));
    wait_loaded(view);
    EXPECT_EQ(js(view, "return window.marker ?? document.URL;"), "dashboard");
    EXPECT_EQ(webkit_web_view_get_uri(view), dashboard.root());
  });
  EXPECT_TRUE(fs::is_empty(downloads));
}

TEST_F(Downloads, SavedWhereTheUserChoseOnlyOnceComplete) {
  // 300000 bytes of 'r', compared byte for byte once saved.
  attachment("/report", "attachment; filename=\"report.csv\"", std::string(300000, 'r'));
  with_dashboard([&](WebKitWebView* view, DownloadLog& log) {
    hidden_frame(view, "/report");
    GtkWindow* dialog = dialogs.wait_for(kSaveDialog);
    ASSERT_NE(dialog, nullptr);
    save_as(dialog, elsewhere / "monday.csv");
    ASSERT_TRUE(log.wait_ended(1));
    EXPECT_EQ(log.ended().back(), kCompleted);
  });
  EXPECT_EQ(contents(elsewhere), (std::map<std::string, std::string>{{"monday.csv", std::string(300000, 'r')}}));
  EXPECT_TRUE(fs::is_empty(downloads));
  const auto mode = fs::status(elsewhere / "monday.csv").permissions();
  // Of the owner's bits only read and write: the saved file is not executable.
  EXPECT_EQ(mode & fs::perms::owner_all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(Downloads, AnExistingFileIsReplacedOnlyAfterTheDialogsConfirmation) {
  attachment("/thesis", "attachment; filename=\"thesis.odt\"", "the page's content");
  // First keep, then replace; the user's file is written anew before each pass.
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replace" : "keep");
    write(downloads / "thesis.odt", "my thesis");
    WindowWatch questions;
    // Answers the replace question as soon as it shows, with accept or cancel depending on the
    // pass.
    questions.answer_when_shown(kReplaceQuestion, [replace](GtkWindow* question) {
      respond(question, replace ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
    });
    with_dashboard([&](WebKitWebView* view, DownloadLog& log) {
      hidden_frame(view, "/thesis");
      GtkWindow* dialog = dialogs.wait_for(kSaveDialog);
      ASSERT_NE(dialog, nullptr);
      save_as(dialog, downloads / "thesis.odt");
      if (replace) {
        ASSERT_TRUE(log.wait_ended(1));
        EXPECT_EQ(log.ended().back(), kCompleted);
        return;
      }
      // Not replacing leaves the user in the save dialog.
      ASSERT_TRUE(spin_until([&] { return questions.count(kReplaceQuestion) == 1 && !questions.showing(kReplaceQuestion); }));
      EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(dialog)));
      EXPECT_EQ(log.ended().size(), 0u);
      respond(dialog, GTK_RESPONSE_CANCEL);
      ASSERT_TRUE(log.wait_ended(1));
      EXPECT_EQ(log.ended().back(), kCancelled);
    });
    // One replace question per pass, whichever answer was given.
    EXPECT_EQ(questions.count(kReplaceQuestion), 1u);
    EXPECT_EQ(contents(downloads),
              (std::map<std::string, std::string>{{"thesis.odt", replace ? "the page's content" : "my thesis"}}));
  }
}

TEST_F(Downloads, AFailedDownloadLeavesTheFileItWasToReplaceUntouched) {
  write(downloads / "thesis.odt", "my thesis");
  // A 1 << 20 = 1048576-byte body that the server cuts off after 4096 bytes, so the download fails
  // after the user agreed to replace.
  dashboard.answer("/broken", {.mediaType = "application/octet-stream",
                               .headers = {{"Content-Disposition", "attachment; filename=\"thesis.odt\""}},
                               .body = std::string(1 << 20, 'x'),
                               .dropAfter = 4096});
  WindowWatch questions;
  questions.answer_when_shown(kReplaceQuestion, [](GtkWindow* question) { respond(question, GTK_RESPONSE_ACCEPT); });
  with_dashboard([&](WebKitWebView* view, DownloadLog& log) {
    hidden_frame(view, "/broken");
    GtkWindow* dialog = dialogs.wait_for(kSaveDialog);
    ASSERT_NE(dialog, nullptr);
    save_as(dialog, downloads / "thesis.odt");
    ASSERT_TRUE(log.wait_ended(1));
    EXPECT_TRUE(log.ended().back().failed);
  });
  // The agreed replacement never happened, since the download did not complete.
  EXPECT_EQ(contents(downloads), (std::map<std::string, std::string>{{"thesis.odt", "my thesis"}}));
}

TEST_F(Downloads, ABurstWhileTheDialogIsOpenIsCancelledNotQueued) {
  // Eight attachments that all propose the same name.
  for (int i = 0; i < 8; ++i) attachment("/burst" + std::to_string(i), "attachment; filename=\"burst.bin\"", "burst");
  with_dashboard([&](WebKitWebView* view, DownloadLog& log) {
    js(view, R"js(
      for (let i = 0; i < 8; ++i) {
        const f = document.createElement('iframe');
        f.hidden = true;
        f.src = '/burst' + i;
        document.body.append(f);
      })js");
    GtkWindow* dialog = dialogs.wait_for(kSaveDialog);
    ASSERT_NE(dialog, nullptr);
    // Seven downloads end while the first's dialog is open, each cancelled rather than waiting for
    // a dialog of its own.
    ASSERT_TRUE(log.wait_ended(7));
    for (const auto& ended : log.ended()) EXPECT_EQ(ended, kCancelled);
    // Only one save dialog was ever shown.
    EXPECT_EQ(dialogs.count(kSaveDialog), 1u);
    respond(dialog, GTK_RESPONSE_CANCEL);
    // The eighth ending is the download whose dialog was open, cancelled through that dialog.
    ASSERT_TRUE(log.wait_ended(8));
    EXPECT_EQ(log.ended().back(), kCancelled);
    EXPECT_EQ(dialogs.count(kSaveDialog), 1u);
  });
  EXPECT_TRUE(fs::is_empty(downloads));
  // Beyond the empty download folder, no file or folder appeared in the home folder.
  EXPECT_TRUE(home_untouched());
}

TEST_F(Downloads, BlobAndDataAddressesAskAndSave) {
  const std::vector<std::pair<std::string, std::string>> links{
      {"blob", "blob text"}, {"data:application/octet-stream;base64,ZGF0YSB0ZXh0", "data text"}};
  with_dashboard([&](WebKitWebView* view, DownloadLog& log) {
    for (std::size_t i = 0; i < links.size(); ++i) {
      const auto& [href, text] = links[i];
      SCOPED_TRACE(href);
      download_link(view, href, "saved.txt");
      GtkWindow* dialog = dialogs.wait_for(kSaveDialog);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(current_name(dialog), "saved.txt");
      // Different names, saved-0.txt and saved-1.txt, so the second save never replaces the first.
      save_as(dialog, downloads / ("saved-" + std::to_string(i) + ".txt"));
      ASSERT_TRUE(log.wait_ended(i + 1));
      EXPECT_EQ(log.ended().back(), kCompleted);
      EXPECT_EQ(read(downloads / ("saved-" + std::to_string(i) + ".txt")), text);
    }
  });
  // Exactly the two saved files, nothing beside them.
  EXPECT_EQ(contents(downloads).size(), links.size());
}

TEST_F(Downloads, UnsafeNamesAreProposedSafely) {
  // 300 n's plus ".pdf" is 304 characters; the proposal below is 196 n's plus ".pdf", 200
  // characters.
  const std::string longName = std::string(300, 'n') + ".pdf";
  // Suggested names and the names the dialog must propose: leading dots dropped, and separators
  // and invisible or direction-changing characters replaced by underscores.
  const std::vector<std::pair<std::string, std::string>> names{
      {".bashrc", "bashrc"},
      {"... .hidden", "hidden"},
      // The engine keeps the last part of a path itself.
      {"../a/b\\c.txt", "b_c.txt"},
      {"\u202Etxt.exe", "_txt.exe"},
      {"zero\u200Bwidth\u2066.txt", "zero_width_.txt"},
      {longName, std::string(196, 'n') + ".pdf"},
  };
  with_dashboard([&](WebKitWebView* view, DownloadLog& log) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto& [suggested, proposed] = names[i];
      SCOPED_TRACE(suggested);
      // A data address whose content is "x"; only the proposed name and folder matter here.
      download_link(view, "data:application/octet-stream,x", suggested);
      GtkWindow* dialog = dialogs.wait_for(kSaveDialog);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(current_name(dialog), proposed);
      EXPECT_EQ(proposed_folder(dialog), downloads.string());
      respond(dialog, GTK_RESPONSE_CANCEL);
      ASSERT_TRUE(log.wait_ended(i + 1));
    }
  });
  EXPECT_TRUE(fs::is_empty(downloads));
  EXPECT_TRUE(home_untouched());
}

TEST_F(Downloads, AttachmentNamesFromTheServerAreProposedSafely) {
  // Names from the server follow the same rules as names from the page; a name of ".." alone
  // becomes "download".
  const std::vector<std::pair<std::string, std::string>> dispositions{
      {"attachment; filename=\".profile\"", "profile"},
      {"attachment; filename=\"../../.config/autostart/evil.desktop\"", "evil.desktop"},
      {"attachment; filename*=UTF-8''%E2%80%AEfdp.exe", "_fdp.exe"},
      {"attachment; filename=\"..\"", "download"},
  };
  for (std::size_t i = 0; i < dispositions.size(); ++i) attachment("/named" + std::to_string(i), dispositions[i].first, "x");
  with_dashboard([&](WebKitWebView* view, DownloadLog& log) {
    for (std::size_t i = 0; i < dispositions.size(); ++i) {
      SCOPED_TRACE(dispositions[i].first);
      hidden_frame(view, "/named" + std::to_string(i));
      GtkWindow* dialog = dialogs.wait_for(kSaveDialog);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(current_name(dialog), dispositions[i].second);
      respond(dialog, GTK_RESPONSE_CANCEL);
      ASSERT_TRUE(log.wait_ended(i + 1));
    }
  });
  EXPECT_TRUE(fs::is_empty(downloads));
}

TEST_F(Downloads, WithoutADownloadFolderTheHomeFolderIsNeverProposed) {
  // What the desktop's user-directory list says once the download folder was removed.
  write(userDirs, "XDG_DOWNLOAD_DIR=\"$HOME/\"\nXDG_DOCUMENTS_DIR=\"" + (root / "Documents").string() + "\"\n");
  // The documents folder exists, so it is there to be proposed in place of the home folder.
  fs::create_directory(root / "Documents");
  attachment("/letter", "attachment; filename=\"letter.txt\"", "x");
  with_dashboard([&](WebKitWebView* view, DownloadLog& log) {
    hidden_frame(view, "/letter");
    GtkWindow* dialog = dialogs.wait_for(kSaveDialog);
    ASSERT_NE(dialog, nullptr);
    // The documents folder is proposed rather than the home folder that the download entry points
    // to.
    EXPECT_EQ(proposed_folder(dialog), (root / "Documents").string());
    respond(dialog, GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(log.wait_ended(1));
  });
  EXPECT_TRUE(home_untouched());
}

TEST_F(Downloads, WithNoFolderToProposeTheDialogMakesAndProposesDownloadsInTheHomeFolder) {
  // The home folder, where a Downloads folder may be made when nothing else is there to propose.
  const fs::path home = std::getenv("HOME");
  const fs::path conventional = home / "Downloads";
  // What the desktop's user-directory list says once the download folder was removed; no documents folder.
  write(userDirs, "XDG_DOWNLOAD_DIR=\"$HOME/\"\n");
  attachment("/letter", "attachment; filename=\"letter.txt\"", "x");
  // First with a file named Downloads in the way, then with nothing of that name.
  for (const bool taken : {true, false}) {
    SCOPED_TRACE(taken ? "a file named Downloads" : "no Downloads");
    // The file is removed at the end of this pass, so the next pass starts with no Downloads at
    // all.
    if (taken) write(conventional, "mine");
    with_dashboard([&](WebKitWebView* view, DownloadLog& log) {
      // The folder must not exist before a save dialog needs it.
      EXPECT_EQ(fs::is_directory(conventional), false) << "made before a dialog needs it";
      hidden_frame(view, "/letter");
      GtkWindow* dialog = dialogs.wait_for(kSaveDialog);
      ASSERT_NE(dialog, nullptr);
      if (taken) {
        // A file named Downloads cannot be proposed, and the home folder must not be proposed
        // either.
        EXPECT_NE(proposed_folder(dialog), home.string());
      } else {
        EXPECT_EQ(proposed_folder(dialog), conventional.string());
      }
      respond(dialog, GTK_RESPONSE_CANCEL);
      ASSERT_TRUE(log.wait_ended(1));
    });
    if (taken) {
      EXPECT_EQ(read(conventional), "mine");
      // Removed so that the pass without the file finds the name free.
      fs::remove(conventional);
    } else {
      ASSERT_TRUE(fs::is_directory(conventional));
      EXPECT_TRUE(fs::is_empty(conventional));
      // The folder that the shell made gives the owner read, write and execute.
      EXPECT_EQ(fs::status(conventional).permissions() & fs::perms::owner_all, fs::perms::owner_all);
    }
  }
  // Home ends with the base folders plus the one empty Downloads folder.
  EXPECT_EQ(home_entries(), (std::set<std::string>{".cache", ".config", ".local", "Downloads"}));
}

// The bytes that the downloads under way have written so far: to their temporary files, or to the file
// the web engine writes beside the destination it was given.
std::uintmax_t bytes_written(const fs::path& folder) {
  // Sums the sizes of every entry whose name contains ".part", anywhere in it.
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // find matches inside the name too, so "report.csv.ab12.part" counts as well as a name ending
    // in ".part".
    if (entry.path().filename().string().find(".part") != std::string::npos) bytes += entry.file_size();
  }
  return bytes;
}

TEST_F(Downloads, AFileThatAppearsDuringTheDownloadIsKeptBesideIt) {
  // The endless body keeps the download running until end_endless sends its end.
  dashboard.answer("/report", {.mediaType = "application/octet-stream",
                               .headers = {{"Content-Disposition", "attachment; filename=\"report.csv\""}},
                               .body = std::string(64 * 1024, 'r'),
                               .endless = true});
  with_dashboard([&](WebKitWebView* view, DownloadLog& log) {
    hidden_frame(view, "/report");
    GtkWindow* dialog = dialogs.wait_for(kSaveDialog);
    ASSERT_NE(dialog, nullptr);
    save_as(dialog, downloads / "report.csv");
    // Waits until the download is writing, so the user's file below appears while it runs.
    ASSERT_TRUE(spin_until([&] { return bytes_written(downloads) > 0; }));
    // The user's own file of that name, made while the download runs.
    write(downloads / "report.csv", "mine");
    dashboard.end_endless("/report", "the last rows");
    ASSERT_TRUE(log.wait_ended(1));
    EXPECT_EQ(log.ended().back(), kCompleted);
  });
  // The user's file keeps its name and content; the download lands beside it as "report (1).csv":
  // 65536 'r' bytes followed by "the last rows".
  EXPECT_EQ(contents(downloads),
            (std::map<std::string, std::string>{{"report.csv", "mine"},
                                                {"report (1).csv", std::string(64 * 1024, 'r') + "the last rows"}}));
}

// The run ends with work still due: a download running, calls whose arguments are being read, a menu
// refresh queued. Everything the shell started goes with it, and no partial file stays behind.
TEST_F(Downloads, ClosingWithWorkStillDueEndsTheRunAndLeavesNoPartialFile) {
  // This download never completes on its own, so it is still running when the run ends.
  dashboard.answer("/endless", {.mediaType = "application/octet-stream",
                                .headers = {{"Content-Disposition", "attachment; filename=\"endless.bin\""}},
                                .body = std::string(64 * 1024, 'e'),
                                .endless = true});
  // Records the calls that reach the shell, so the test can wait for one.
  RecordingAccess access;
  const std::map<std::string, std::string> pages{{"index.html", "<!doctype html><title>own</title><body></body>"}};
  // The window shows the program's own page; the dashboard is loaded into a frame through its full
  // address.
  ASSERT_TRUE(run_shell(plan({window("main", "trevane://localhost/")}, pages, access), [&](RunningApp& app) {
    WebKitWebView* view = gtk::native_webview(app, "main");
    wait_loaded(view);
    hidden_frame(view, dashboard.root() + "endless");
    GtkWindow* dialog = dialogs.wait_for(kSaveDialog);
    ASSERT_NE(dialog, nullptr);
    save_as(dialog, downloads / "endless.bin");
    ASSERT_TRUE(spin_until([&] { return bytes_written(downloads) > 0; })) << "the download did not start writing";

    // Each call's argument holds 2 * 1024 * 1024 = 2097152 zeros and is sent eight times, so
    // reading the arguments is still under way; catch keeps the rejections of the ending run
    // quiet.
    js(view, R"js(
      const dense = { rows: new Array(2 * 1024 * 1024).fill(0) };
      for (let i = 0; i < 8; ++i) window.__SHELL_BRIDGE__.invoke('plugin:window|title', dense).catch(() => {});)js");
    // Waits until at least one call was seen, so the shell is reading calls when the run ends.
    ASSERT_TRUE(spin_until([&] { return !access.seen.empty(); }));

    // A menu bar holding one check item, "Wrap", set on the host and then activated.
    auto check = std::make_shared<MenuNode>();
    check->kind = MenuKind::Check;
    check->text = "Wrap";
    auto bar = std::make_shared<MenuNode>();
    bar->kind = MenuKind::Menu;
    const std::shared_ptr<MenuNode> items_[] = {check};
    ASSERT_TRUE(insert_items(bar, 0, items_));
    ASSERT_TRUE(app.host().set_menu_bar(bar, std::nullopt));
    // Takes the first child of the window's box to be the menu bar on show.
    GtkWidget* box = gtk_bin_get_child(GTK_BIN(gtk::native_window(app, "main")));
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    GtkWidget* shownBar = GTK_WIDGET(children->data);
    g_list_free(children);
    GList* items = gtk_container_get_children(GTK_CONTAINER(shownBar));
    ASSERT_NE(items, nullptr);
    // Activating the check item leaves work queued as the callback returns and the run ends.
    gtk_menu_item_activate(GTK_MENU_ITEM(items->data));
    g_list_free(items);
  }));
  // Nothing stays in the download folder: neither endless.bin nor a partial file.
  EXPECT_EQ(contents(downloads), (std::map<std::string, std::string>{}));
}

}  // namespace
}  // namespace orvelle::shell::testing
