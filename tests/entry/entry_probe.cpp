// A program that starts exactly as the program file does, through the start routine and shell_main,
// with variations chosen by argument:
//   --version=TEXT        the product version literal
//   --dashboard=ADDRESS   the dashboard address literal
//   --report-threads      the context-creation thread writes what the system reports of it and of the
//                         main thread to standard output
//   --report-standard-error  writes where descriptor 2 leads to standard output
//   --return-after-close  closing the last window stops the event loop, so the run operation returns
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "main/entry.hpp"
#include "platform/fatal.hpp"

namespace {

std::string system_name(pid_t tid) {
  std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

void report_threads() {
  pthread_attr_t attributes;
  std::size_t stack = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    (void)pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  }
  // Standard output is a file here, so this stays buffered until the start routine flushes it.
  std::printf("context thread stack: %zu\n", stack);
  std::printf("context thread system name: %s\n", system_name(::gettid()).c_str());
  std::printf("context thread report name: %s\n", orvelle::platform::current_thread_name().c_str());
  std::printf("main thread system name: %s\n", system_name(::getpid()).c_str());
}

void report_standard_error() {
  std::error_code failed;
  const auto target = std::filesystem::read_symlink("/proc/self/fd/2", failed);
  std::printf("standard error: %s\n", failed ? "closed" : target.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  orvelle::entry::StartupSeams seams;
  orvelle::context::ContextLiterals literals = orvelle::context::kProductLiterals;
  bool own_literals = false;
  bool return_after_close = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument{argv[i]};
    if (argument.starts_with("--version=")) {
      literals.versionText = argument.substr(10);
      own_literals = true;
    } else if (argument.starts_with("--dashboard=")) {
      literals.dashboardAddress = argument.substr(12);
      own_literals = true;
    } else if (argument == "--report-threads") {
      seams.onContextThread = report_threads;
    } else if (argument == "--report-standard-error") {
      seams.onContextThread = report_standard_error;
    } else if (argument == "--return-after-close") {
      return_after_close = true;
      seams.adjustBuilder = [](orvelle::shell::BuilderSettings& settings) {
        settings.onLastWindowClosed = [] { gtk_main_quit(); };
      };
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (own_literals) seams.literals = literals;
  return orvelle::entry::start_routine([&] {
    orvelle::entry::shell_main(seams);
    if (return_after_close) std::printf("shell_main returned\n");
  });
}
