#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "child.hpp"
#include "test_time.hpp"
#include "x11_display.hpp"

namespace orvelle::entry::testing {
namespace {

using ::orvelle::testing::scaled;
using ::orvelle::testing::X11Display;

const std::filesystem::path kDesktop = ORVELLE_DESKTOP;
const std::filesystem::path kProbe = ORVELLE_ENTRY_PROBE;

constexpr std::string_view kContextThread = "generated trevane context creation";
constexpr std::string_view kContextPanicked = "the generated Trevane `Context` panicked during creation\n";
constexpr std::string_view kTitle = "Orvelle Retail";
constexpr std::string_view kRunFailed = "error while running Orvelle Retail desktop shell: ";

std::string literal(std::string_view text) {
  static const std::regex special{R"([.^$|()\[\]{}*+?\\])"};
  return std::regex_replace(std::string{text}, special, R"(\$&)");
}

// The runtime's failure report with the thread's id and the source line left open, and the column too
// where the compiler names the place of the call.
std::string report(std::string_view thread, std::string_view file, std::optional<int> column,
                   std::string_view message) {
  return literal("\nthread '" + std::string{thread} + "' (") + "[0-9]+" +
         literal(") panicked at " + std::string{file} + ":") + "[0-9]+:" +
         (column ? std::to_string(*column) : std::string{"[0-9]+"}) + literal(":\n" + std::string{message} + "\n");
}

// Waits until process `pid` maps a window titled `title`, for at most `bound` stretched by the time factor.
std::optional<Window> wait_for_window(X11Display& x, pid_t pid, std::string_view title, std::chrono::milliseconds bound) {
  const auto stretched = scaled(bound);
  const auto start = X11Display::Clock::now();
  auto window = x.wait_for_window(pid, title, start + stretched);
  ::orvelle::testing::note_wait(X11Display::Clock::now() - start, stretched);
  return window;
}

#define EXPECT_MATCHES(text, pattern) EXPECT_TRUE(std::regex_match(text, std::regex{pattern})) << (text)

const StandardError kWithoutReadableStandardError[] = {StandardError::Closed, StandardError::Full};

std::string name_of(StandardError e) {
  switch (e) {
    case StandardError::Captured: return "captured";
    case StandardError::Closed: return "closed";
    case StandardError::Full: return "full";
  }
  return "";
}

// Standard error that is closed or cannot be written changes nothing but the text.
void with_standard_error_lost(Launch launch, int status) {
  for (const StandardError lost : kWithoutReadableStandardError) {
    SCOPED_TRACE("standard error " + name_of(lost));
    launch.standardError = lost;
    const Ended ended = run(launch);
    EXPECT_EQ(ended.status, status);
  }
}

TEST(ProgramFile, WithoutADisplayTheShellFailsWhileBeingBuilt) {
  const Launch launch{.program = kDesktop};
  const Ended ended = run(launch);
  EXPECT_EQ(ended.status, 101);
  EXPECT_MATCHES(ended.err, report("main", "src/main/entry.cpp", std::nullopt,
                                   R"(error while running Orvelle Retail desktop shell: DisplayUnavailable { display: ":65000" })"));
  with_standard_error_lost(launch, 101);
}

// Opens the program's window under the test's display, checks what the system shows of the process and
// closes the window the way a user does; returns how the process ended.
Ended close_the_window(const Launch& launch, std::string_view processName) {
  X11Display x{scaled(10s)};
  EXPECT_TRUE(x.connected()) << "the tests need an X display (./scripts/test.sh starts one)";
  if (!x.connected()) return {};
  Child child{launch};
  const auto window = wait_for_window(x, child.pid(), kTitle, 60s);
  EXPECT_TRUE(window) << "no window titled \"" << kTitle << "\" appeared";
  if (!window) return child.wait(0ms);
  std::ifstream comm("/proc/" + std::to_string(child.pid()) + "/comm");
  std::string name;
  std::getline(comm, name);
  EXPECT_EQ(name, processName) << "the main thread's system name is the process's name";
  EXPECT_TRUE(x.accepts_close_request(*window));
  x.request_close(*window);
  return child.wait(30s);
}

TEST(ProgramFile, ClosingTheLastWindowEndsTheProcessWithStatusZero) {
  for (const StandardError err : {StandardError::Captured, StandardError::Closed}) {
    SCOPED_TRACE("standard error " + name_of(err));
    const Ended ended = close_the_window({.program = kDesktop, .display = true, .standardError = err}, "orvelle-desktop");
    EXPECT_EQ(ended.status, 0) << ended.err;
    EXPECT_EQ(ended.err.find("panicked"), std::string::npos) << ended.err;
  }
}

// The program runs out of address space at each stage of start-up in turn as the limit is lowered: a limit
// that lets the shell be built, less and the web engine cannot be loaded, far less and the run barely
// begins, less and the context-creation thread runs out of memory, less and the system refuses the thread's
// 8 MiB stack.
TEST(ProgramFile, UnderALoweredAddressSpaceLimit) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer reserves terabytes of address space for its shadow memory at start "
                  "and allocates its own records for each thread, so no lowered limit shows the program's stages";
#endif
  constexpr rlim_t kMiB = 1024 * 1024;
  const auto under = [](rlim_t limit) { return run({.program = kDesktop, .addressSpace = limit}); };
  const auto run_began = [](const Ended& e) { return e.err.find(kRunFailed) != std::string::npos; };

  rlim_t enough = 8192 * kMiB;
  ASSERT_NE(under(enough).err.find("DisplayUnavailable"), std::string::npos);
  rlim_t too_little = 0;
  while (enough - too_little > kMiB) {
    const rlim_t middle = too_little + (enough - too_little) / 2;
    (run_began(under(middle)) ? enough : too_little) = middle;
  }
  // The run loads the web engine first, which takes far more than what is just enough to begin the run.
  const Ended barely = under(enough);
  EXPECT_NE(barely.err.find("WebEngineUnloadable"), std::string::npos) << barely.err;
  EXPECT_EQ(barely.status, 101);

  // Steps of 2 MiB: the refused stack spans 8 MiB of limits, so a step falls on it.
  std::optional<Ended> exhausted;
  std::optional<std::pair<rlim_t, Ended>> refused;
  const rlim_t lowest = enough > 64 * kMiB ? enough - 64 * kMiB : 0;
  for (rlim_t limit = enough - 2 * kMiB; limit > lowest && !refused; limit -= 2 * kMiB) {
    Ended ended = under(limit);
    if (ended.err.find("unable to create thread") != std::string::npos) {
      refused.emplace(limit, std::move(ended));
    } else if (!exhausted && ended.err.find("memory allocation of") != std::string::npos) {
      exhausted = std::move(ended);
    }
  }

  ASSERT_TRUE(exhausted) << "no limit between the thread's creation and the shell's ran out of memory";
  EXPECT_MATCHES(exhausted->err, "memory allocation of [0-9]+ bytes failed\n");
  EXPECT_EQ(exhausted->signal, SIGABRT);
  EXPECT_EQ(exhausted->status, std::nullopt);

  ASSERT_TRUE(refused) << "no limit below " << enough << " bytes refused the thread";
  const auto& [limit, ended] = *refused;
  EXPECT_EQ(ended.status, 101);
  EXPECT_MATCHES(ended.err, report("main", "src/main/entry.cpp", std::nullopt,
                                   R"(unable to create thread with 8MiB stack: Os { code: 11, kind: WouldBlock, )"
                                   R"(message: "Resource temporarily unavailable" })"));
  with_standard_error_lost({.program = kDesktop, .addressSpace = limit}, 101);
}

TEST(StartUp, TheContextThreadHasItsStackAndNamesWhileTheMainThreadKeepsTheProcessName) {
  const Ended ended = run({.program = kProbe, .arguments = {"--report-threads"}});
  // The run fails for want of a display, after the context thread has reported; the start routine
  // flushes standard output on that road too.
  EXPECT_EQ(ended.status, 101);
  EXPECT_EQ(ended.out,
            "context thread stack: 8388608\n"
            "context thread system name: generated treva\n"
            "context thread report name: generated trevane context creation\n"
            "main thread system name: orvelle-entry-p\n");
}

// A descriptor opened later (the display connection, a profile database) must not become standard error.
TEST(StartUp, AClosedStandardErrorIsHeldByTheNullDevice) {
  const Ended ended =
      run({.program = kProbe, .arguments = {"--report-standard-error"}, .standardError = StandardError::Closed});
  EXPECT_EQ(ended.status, 101);
  EXPECT_EQ(ended.out, "standard error: /dev/null\n");
}

// Under the test's display: had the run been called, a window would keep the process alive.
TEST(StartUp, AContextThatFailsEndsTheProcessWithTheThreadsReportAndTheEntrysLine) {
  const Launch launch{.program = kProbe, .arguments = {"--version=0.1"}, .display = true};
  const Ended ended = run(launch, 30s);
  EXPECT_EQ(ended.status, 101);
  EXPECT_MATCHES(ended.err,
                 report(kContextThread, "src\\main", 14,
                        "called `expected::value()` on an error value: "
                        R"(VersionError("the text ends at position 3 where the patch number should be"))") +
                     literal(kContextPanicked));
  with_standard_error_lost(launch, 101);
}

TEST(StartUp, AFatalFailureInsideTheRunPassesOutUntouched) {
  const Launch launch{.program = kProbe, .arguments = {"--dashboard=data:text/html,x"}, .display = true};
  const Ended ended = run(launch, 30s);
  EXPECT_EQ(ended.status, 101);
  EXPECT_MATCHES(ended.err, report("main", "src/shell/gtk/run/application.cpp", std::nullopt,
                                   R"(Failed to setup app: the address of window "main" has the scheme "data", )"
                                   "which is refused"));
  with_standard_error_lost(launch, 101);
}

// Closing the last window ends the loop, and the run returns through the entry, as any GTK program does.
TEST(StartUp, ClosingTheLastWindowReturnsThroughTheEntryWithStatusZero) {
  const Ended ended = close_the_window({.program = kProbe, .arguments = {"--report-return"}, .display = true},
                                       "orvelle-entry-p");
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(ended.out, "shell_main returned\n");
}

// The program file opens the web engine itself, so that it can tell the user when the engine is missing,
// and GTK with it, so that the engine's symbols are not first sought in GTK's libraries.
TEST(ProgramFile, LoadsNeitherTheWebEngineNorGtkBeforeItStarts) {
  // The system loader lists what the program needs instead of starting it; what a test run preloads is no
  // part of the program.
  const Ended ended = run({.program = kDesktop, .environment = {"LD_TRACE_LOADED_OBJECTS=1", "LD_PRELOAD="}});
  EXPECT_EQ(ended.status, 0);
  EXPECT_NE(ended.out.find("libstdc++.so.6"), std::string::npos) << ended.out;
  for (const std::string_view library :
       {"libwebkit2gtk-4.1", "libjavascriptcoregtk-4.1", "libsoup-3.0", "libgtk-3", "libgdk-3", "libglib-2.0"}) {
    EXPECT_EQ(ended.out.find(library), std::string::npos) << library << " in\n" << ended.out;
  }
}

const std::filesystem::path kBackendWithoutLibrary = ORVELLE_BACKEND_WITHOUT_LIBRARY;
const std::filesystem::path kEngineFolder = ORVELLE_WEB_ENGINE_FOLDER;
constexpr std::string_view kEngineFiles[] = {"WebKitNetworkProcess", "WebKitWebProcess",
                                             "injected-bundle/libwebkit2gtkinjectedbundle.so"};
constexpr std::string_view kDownloadPage = "https://packages.debian.org/bookworm/libwebkit2gtk-4.1-0";
constexpr std::string_view kDialogHead = "dialog: Error\nmodal: yes\n";
constexpr std::string_view kDownloadButton = "Open the _download page";

// A piece of the web engine that the probe is told to find where it is not.
struct MissingPiece {
  std::string name;
  std::vector<std::string> arguments;
  // The shell's error, in its debug form.
  std::string error;
  // What the dialog names.
  std::string named;
};

// Folders of the engine's files that each lack one of them, and an extension folder without the extension.
class MissingPieces : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvelle-pieces-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    std::filesystem::create_directory(folder_ / "extensions");
    const std::string library = "liborvelle-vanished-engine.so";
    const std::string backend = (folder_ / "orvelle-shell-gtk.so").string();
    const std::string extension = (folder_ / "extensions" / "orvelle-web-extension.so").string();
    const auto unopened = [](const std::string& file) {
      return R"(WebEngineUnloadable { message: ")" + file +
             R"(: cannot open shared object file: No such file or directory" })";
    };
    pieces_ = {
        {"a library the backend needs", {"--backend=" + kBackendWithoutLibrary.string()}, unopened(library), library},
        {"the backend", {"--backend=" + backend}, unopened(backend), backend},
        {"the web process extension", {"--extensions=" + (folder_ / "extensions").string()},
         R"(WebExtensionMissing { path: ")" + extension + R"(" })", extension},
    };
    for (const std::string_view left_out : kEngineFiles) {
      const std::filesystem::path engine = folder_ / ("without " + std::filesystem::path{left_out}.filename().string());
      for (const std::string_view file : kEngineFiles) {
        if (file == left_out) continue;
        std::filesystem::create_directories((engine / file).parent_path());
        std::filesystem::create_symlink(kEngineFolder / file, engine / file);
      }
      const std::string path = (engine / left_out).string();
      pieces_.push_back({std::string{left_out}, {"--engine=" + engine.string()},
                         R"(WebEngineFileMissing { path: ")" + path + R"(" })", path});
    }
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  const MissingPiece& piece(std::string_view name) const {
    return *std::ranges::find(pieces_, name, &MissingPiece::name);
  }
  static Launch probe(const MissingPiece& piece, std::vector<std::string> more, bool display = true) {
    std::vector<std::string> arguments = piece.arguments;
    arguments.insert(arguments.end(), more.begin(), more.end());
    return {.program = kProbe, .arguments = std::move(arguments), .display = display};
  }
  static std::string failure_report(const MissingPiece& piece) {
    return report("main", "src/main/entry.cpp", std::nullopt, std::string{kRunFailed} + piece.error);
  }

  std::filesystem::path folder_;
  std::vector<MissingPiece> pieces_;
};

TEST_F(MissingPieces, EachShowsTheErrorDialogNamingIt) {
  for (const MissingPiece& missing : pieces_) {
    SCOPED_TRACE(missing.name);
    const Ended ended = run(probe(missing, {"--report-dialogs", "--click=_Close"}), 30s);
    EXPECT_EQ(ended.status, 101);
    EXPECT_TRUE(ended.out.starts_with(kDialogHead)) << ended.out;
    EXPECT_TRUE(std::regex_search(ended.out, std::regex{"\ntext: [^\n]*" + literal(missing.named)})) << ended.out;
    EXPECT_NE(ended.out.find("\nbutton: " + std::string{kDownloadButton} + "\n"), std::string::npos) << ended.out;
    EXPECT_EQ(ended.out.find("desktop handler"), std::string::npos) << ended.out;
    EXPECT_MATCHES(ended.err, failure_report(missing));
  }
}

TEST_F(MissingPieces, TheDialogsButtonAsksTheDesktopsHandlerForTheEnginesDownloadPage) {
  const MissingPiece& missing = piece("a library the backend needs");
  const Ended ended = run(probe(missing, {"--click=" + std::string{kDownloadButton}}), 30s);
  EXPECT_EQ(ended.status, 101);
  EXPECT_EQ(ended.out, "desktop handler: " + std::string{kDownloadPage} + "\n");
  EXPECT_MATCHES(ended.err, failure_report(missing));
}

// As a user closes it, through the window manager.
TEST_F(MissingPieces, ClosingTheDialogEndsTheProcessWithTheReport) {
  X11Display x{scaled(10s)};
  ASSERT_TRUE(x.connected()) << "the tests need an X display (./scripts/test.sh starts one)";
  const MissingPiece& missing = piece("WebKitNetworkProcess");
  Child child{probe(missing, {})};
  const auto dialog = wait_for_window(x, child.pid(), "Error", 30s);
  ASSERT_TRUE(dialog) << "no window titled \"Error\" appeared";
  EXPECT_TRUE(x.asks_for_state(*dialog, "_NET_WM_STATE_MODAL"));
  EXPECT_TRUE(child.running()) << "the process waits for the dialog";
  EXPECT_TRUE(x.accepts_close_request(*dialog));
  x.request_close(*dialog);
  const Ended ended = child.wait(30s);
  EXPECT_EQ(ended.status, 101);
  EXPECT_EQ(ended.out, "");
  EXPECT_MATCHES(ended.err, failure_report(missing));
}

// The program file itself, installed without the web process extension: its dialog comes from the dialog's
// module into a process that has not loaded GTK before.
TEST_F(MissingPieces, TheProgramFileInstalledWithoutTheExtensionShowsTheDialog) {
  X11Display x{scaled(10s)};
  ASSERT_TRUE(x.connected()) << "the tests need an X display (./scripts/test.sh starts one)";
  const std::filesystem::path installed = folder_ / "installed";
  const std::filesystem::path ours = installed / "lib" / "orvelle-desktop";
  std::filesystem::create_directories(installed / "bin");
  std::filesystem::create_directories(ours);
  // A copy: the program finds its pieces beside the file that the system reports it runs, a link's target.
  std::filesystem::copy_file(kDesktop, installed / "bin" / "orvelle-desktop");
  for (const std::string_view module : {"orvelle-shell-gtk.so", "orvelle-engine-dialog.so"}) {
    std::filesystem::create_symlink(kDesktop.parent_path() / ".." / "lib" / "orvelle-desktop" / module, ours / module);
  }
  Child child{{.program = installed / "bin" / "orvelle-desktop", .display = true}};
  const auto dialog = wait_for_window(x, child.pid(), "Error", 30s);
  ASSERT_TRUE(dialog) << "no window titled \"Error\" appeared";
  EXPECT_TRUE(x.asks_for_state(*dialog, "_NET_WM_STATE_MODAL"));
  x.request_close(*dialog);
  const Ended ended = child.wait(30s);
  EXPECT_EQ(ended.status, 101);
  const std::string extension = (ours / "web-extensions" / "orvelle-web-extension.so").string();
  EXPECT_MATCHES(ended.err, report("main", "src/main/entry.cpp", std::nullopt,
                                   std::string{kRunFailed} + R"(WebExtensionMissing { path: ")" + extension + R"(" })"));
}

TEST_F(MissingPieces, WithoutADisplayOrTheDialogsModuleOnlyTheReport) {
  const MissingPiece& missing = piece("the web process extension");
  const Launch withoutDisplay = probe(missing, {"--report-dialogs"}, false);
  const Launch withoutDialog = probe(missing, {"--report-dialogs", "--dialog=" + (folder_ / "dialog.so").string()});
  for (const Launch& launch : {withoutDisplay, withoutDialog}) {
    SCOPED_TRACE(launch.display ? "without the dialog's module" : "without a display");
    const Ended ended = run(launch);
    EXPECT_EQ(ended.status, 101);
    EXPECT_EQ(ended.out, "");
    EXPECT_MATCHES(ended.err, failure_report(missing));
    with_standard_error_lost(launch, 101);
  }
}

}  // namespace
}  // namespace orvelle::entry::testing
