#include "main/entry.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "assets/production_assets.hpp"
#include "main/context_thread.hpp"
#include "platform/fatal.hpp"
#include "shell/core/run/run.hpp"

namespace orvelle::entry {
namespace {

constexpr std::string_view kThreadRefused = "unable to create thread with 8MiB stack";
constexpr std::string_view kContextPanicked = "the generated Trevane `Context` panicked during creation\n";
constexpr std::string_view kRunFailed = "error while running Orvelle Retail desktop shell";

ContextWork context_work(assets::AssetTable table, const StartupSeams& seams) {
  if (!seams.literals && !seams.onContextThread) {
    return [table]() mutable { return context::context_thread_body(std::move(table)); };
  }
  return [table, literals = seams.literals, first = seams.onContextThread]() mutable {
    if (first) first();
    if (literals) return context::build_app_context(std::move(table), *literals);
    return context::context_thread_body(std::move(table));
  };
}

// Ends the process at once, as after a fatal failure that nothing is to unwind.
[[noreturn]] void end_process(int status) {
  std::fflush(stdout);
  std::_Exit(status);
}

// A closed standard descriptor would be taken by the next file or socket opened (the display connection,
// the profile's databases), and failure reports would be written into it. The null device holds the
// place, so a missing standard error discards the text.
void hold_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd`, since every one below it is open by now.
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (held != -1 && held != fd) ::close(held);
  }
}

}  // namespace

void shell_main() { shell_main(StartupSeams{}); }

void shell_main(const StartupSeams& seams) {
  shell::Builder builder = shell::Builder::with_defaults();
  if (seams.adjustBuilder) seams.adjustBuilder(builder.settings());
  ThreadSettings settings{.name = std::string{kContextThreadName}, .stackSize = kContextThreadStackSize};
  assets::AssetTable table = assets::production_asset_table();

  auto thread = ContextThread::spawn(std::move(settings), context_work(std::move(table), seams));
  if (!thread) {
    platform::raise_fatal(std::string{kThreadRefused} + ": " + debug_string(thread.error()));
  }
  ContextResult result = std::move(*thread).join();
  if (std::holds_alternative<ContextCreationFailed>(result)) {
    if (!platform::write_stderr(kContextPanicked)) {
      const OsError failed{errno};
      platform::raise_fatal("failed printing to stderr: " + debug_string(failed));
    }
    end_process(kFatalExitStatus);
  }

  auto ran = shell::run(std::move(builder), std::get<context::AppContext>(std::move(result)));
  if (!ran) {
    platform::raise_fatal(std::string{kRunFailed} + ": " + shell::debug_string(ran.error()));
  }
}

int start_routine(const std::function<void()>& entry) {
  hold_closed_standard_descriptors();
  // On Linux the main thread's system name is the process's own name, the one that ps, top, pgrep and
  // killall show; so the main thread is named for failure reports only and keeps its system name.
  platform::set_current_thread_report_name("main");
  int status = 0;
  try {
    entry();
  } catch (const platform::FatalFailure&) {
    // The report was written where the failure was raised; the payload goes with this block.
    status = kFatalExitStatus;
  }
  std::fflush(stdout);
  return status;
}

}  // namespace orvelle::entry
