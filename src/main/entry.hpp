#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "context/app_context.hpp"
#include "shell/core/run/builder.hpp"

namespace orvelle::entry {

inline constexpr std::string_view kContextThreadName = "generated trevane context creation";
inline constexpr std::size_t kContextThreadStackSize = 8'388'608;
inline constexpr int kFatalExitStatus = 101;

// Variations of start-up for test programs; the program leaves every member empty.
struct StartupSeams {
  // The context is built from these literals in place of the program's.
  std::optional<context::ContextLiterals> literals;
  // Runs first on the context-creation thread.
  std::function<void()> onContextThread;
  // Changes the builder's settings before the builder is handed to the shell.
  std::function<void(shell::BuilderSettings&)> adjustBuilder;
};

// The program's entry. Creates the shell's builder, builds the application context on a thread of its
// own and hands both to the shell's run operation. Returns only when the run returns without an error.
// A context thread that ended in failure ends the process with status 101; every other fatal failure
// passes out as platform::FatalFailure.
void shell_main();
void shell_main(const StartupSeams& seams);

// The start routine around an entry, on the main thread: names the thread "main" for failure reports,
// runs `entry` inside the guard that turns a fatal failure into status 101, flushes standard output and
// returns the exit status.
int start_routine(const std::function<void()>& entry);

}  // namespace orvelle::entry
