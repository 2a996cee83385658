#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "child.hpp"
#include "x11_window.hpp"

namespace orvelle::entry::testing {
namespace {

const std::filesystem::path kDesktop = ORVELLE_DESKTOP;
const std::filesystem::path kProbe = ORVELLE_ENTRY_PROBE;

constexpr std::string_view kContextThread = "generated trevane context creation";
constexpr std::string_view kContextPanicked = "the generated Trevane `Context` panicked during creation\n";
constexpr std::string_view kTitle = "Orvelle Retail";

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
  X11Session x;
  EXPECT_TRUE(x.connected()) << "the tests need an X display (./scripts/test.sh starts one)";
  if (!x.connected()) return {};
  Child child{launch};
  const auto window = x.wait_for_window(child.pid(), std::string{kTitle}, 60s);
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
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.err.find("panicked"), std::string::npos) << ended.err;
  }
}

// The program runs out of address space at each stage of start-up in turn as the limit is lowered: a limit
// that barely lets the shell be built, less and the context-creation thread runs out of memory, less
// and the system refuses the thread's 8 MiB stack.
TEST(ProgramFile, UnderALoweredAddressSpaceLimit) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer reserves terabytes of address space for its shadow memory at start "
                  "and allocates its own records for each thread, so no lowered limit shows the program's stages";
#endif
  constexpr rlim_t kMiB = 1024 * 1024;
  const auto under = [](rlim_t limit) { return run({.program = kDesktop, .addressSpace = limit}); };
  const auto shell_was_built = [](const Ended& e) { return e.err.find("DisplayUnavailable") != std::string::npos; };

  rlim_t enough = 8192 * kMiB;
  ASSERT_TRUE(shell_was_built(under(enough)));
  rlim_t too_little = 0;
  while (enough - too_little > kMiB) {
    const rlim_t middle = too_little + (enough - too_little) / 2;
    (shell_was_built(under(middle)) ? enough : too_little) = middle;
  }

  // Steps of 2 MiB: the refused stack spans 8 MiB of limits, so a step falls on it.
  std::optional<Ended> exhausted;
  std::optional<std::pair<rlim_t, Ended>> refused;
  for (rlim_t limit = enough - 2 * kMiB; limit > enough - 64 * kMiB && !refused; limit -= 2 * kMiB) {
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
  EXPECT_MATCHES(ended.err, report("main", "src/shell/gtk/gtk_app.cpp", std::nullopt,
                                   R"(Failed to setup app: the address of window "main" has the scheme "data", )"
                                   "which is refused"));
  with_standard_error_lost(launch, 101);
}

TEST(StartUp, ARunThatReturnsWithoutAnErrorEndsWithStatusZero) {
  const Ended ended = close_the_window({.program = kProbe, .arguments = {"--return-after-close"}, .display = true},
                                       "orvelle-entry-p");
  EXPECT_EQ(ended.status, 0);
  EXPECT_EQ(ended.out, "shell_main returned\n");
}

}  // namespace
}  // namespace orvelle::entry::testing
