#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvelle::entry::testing {

using namespace std::chrono_literals;

// Where the child's standard error goes.
enum class StandardError {
  Captured,  // a file that the test reads afterwards
  Closed,    // no descriptor 2 at all
  Full,      // /dev/full: every write fails with ENOSPC
};

struct Launch {
  std::filesystem::path program;
  std::vector<std::string> arguments{};
  // The test's display; otherwise DISPLAY names a display that no server serves.
  bool display = false;
  // Variables of the child's environment, "NAME=VALUE", in place of the test's own of that name.
  std::vector<std::string> environment{};
  // A lowered address-space limit, set in the child before it runs the program.
  std::optional<rlim_t> addressSpace{};
  StandardError standardError = StandardError::Captured;
};

// The display that no server serves.
inline constexpr std::string_view kNoDisplay = ":65000";

struct Ended {
  std::optional<int> status;  // the exit status, when the child exited
  std::optional<int> signal;  // the signal that ended it otherwise
  std::string out;
  std::string err;
};

// A program run as a child process with its own profile folders, standard output and error in files.
class Child {
 public:
  explicit Child(const Launch& launch);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const noexcept { return pid_; }
  // Whether the child still runs.
  bool running();
  // Waits until the child has ended; one still running after `bound`, stretched by the test time factor, is
  // killed and counts as a failure.
  Ended wait(std::chrono::milliseconds bound = 60s);

 private:
  Ended reap();

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<Ended> ended_;
};

// Runs `launch` to its end.
Ended run(const Launch& launch, std::chrono::milliseconds bound = 60s);

}  // namespace orvelle::entry::testing
