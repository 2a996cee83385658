/*
 * Starts a program as a child process in a fresh temporary folder that holds its home and the
 * files for its standard output and error, with an environment rewritten to point there. The
 * constructor builds the arguments and environment in the parent, forks, wires the child's
 * descriptors, then opens a pidfd on the child, throwing if any parent-side step fails. running
 * and wait poll that pidfd, and wait kills a child that outlives its stretched bound. reap
 * collects the status and both output files once and caches them in ended_, which the destructor
 * checks before killing a child that was never waited for.
 */
#include "child.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "test_time.hpp"

extern char** environ;

namespace orvelle::entry::testing {
namespace {

// Reads the whole file as bytes; a file that was never created, as err is when standard error was
// not captured, reads as empty.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The test's environment with the child's own home, profile folders and display.
std::vector<std::string> child_environment(const std::filesystem::path& folder, bool display,
                                           const std::vector<std::string>& added) {
  // Each of these names is dropped from the inherited environment and appended with this value, so
  // the child's profile lands under its own folder.
  const std::map<std::string, std::string> replaced{
      {"HOME", (folder / "home").string()},
      {"XDG_STATE_HOME", (folder / "state").string()},
      {"XDG_DATA_HOME", (folder / "data").string()},
      {"XDG_CACHE_HOME", (folder / "cache").string()},
      {"XDG_CONFIG_HOME", (folder / "config").string()},
      {"NO_AT_BRIDGE", "1"},
      {"GDK_BACKEND", "x11"},
      {"MESA_SHADER_CACHE_DISABLE", "true"},
  };
  // The name is the text before the first '='; an entry without '=' is wholly its name.
  const auto name_of = [](std::string_view text) { return std::string{text.substr(0, text.find('='))}; };
  // DISPLAY is always dropped and written again below, and any name in `added` also drops the
  // inherited entry of that name, so no name appears twice.
  std::set<std::string> given{"DISPLAY"};
  for (const auto& text : added) given.insert(name_of(text));
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text{*entry};
    const std::string name = name_of(text);
    if (replaced.contains(name) || given.contains(name)) continue;
    environment.emplace_back(text);
  }
  for (const auto& [name, value] : replaced) environment.push_back(name + "=" + value);
  if (!display) {
    environment.push_back("DISPLAY=" + std::string{kNoDisplay});
  } else if (const char* ours = std::getenv("DISPLAY")) {
    environment.push_back(std::string{"DISPLAY="} + ours);
  }
  environment.insert(environment.end(), added.begin(), added.end());
  return environment;
}

// The pointers point into `texts`, which must outlive the result and not grow; the trailing
// nullptr ends the array as execve requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Child::Child(const Launch& launch) {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvelle-entry-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  std::filesystem::create_directory(folder_ / "home");
  const std::string out_path = (folder_ / "out").string();
  const std::string err_path = (folder_ / "err").string();
  std::vector<std::string> arguments{launch.program.string()};
  arguments.insert(arguments.end(), launch.arguments.begin(), launch.arguments.end());
  std::vector<std::string> environment = child_environment(folder_, launch.display, launch.environment);
  // Both arrays are built before fork, so the child only has to pass them to execve.
  std::vector<char*> argv = pointers(arguments);
  std::vector<char*> envp = pointers(environment);

  pid_ = ::fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Statuses 120 to 124 tell which step of the child's set-up failed before the program ran.
    if (in < 0 || out < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0) ::_exit(120);
    switch (launch.standardError) {
      case StandardError::Captured: {
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (err < 0 || ::dup2(err, STDERR_FILENO) < 0) ::_exit(121);
        ::close(err);
        break;
      }
      case StandardError::Closed:
        ::close(STDERR_FILENO);
        break;
      case StandardError::Full: {
        const int full = ::open("/dev/full", O_WRONLY);
        if (full < 0 || ::dup2(full, STDERR_FILENO) < 0) ::_exit(122);
        ::close(full);
        break;
      }
    }
    ::close(in);
    ::close(out);
    if (launch.addressSpace) {
      // Soft and hard limits are both lowered, so the program cannot raise its own limit again.
      const rlimit limit{*launch.addressSpace, *launch.addressSpace};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(123);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(124);
  }
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // The pidfd becomes readable once the child ends, which is what running and wait poll for.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) throw std::runtime_error("pidfd_open failed");
}

Child::~Child() {
  if (!ended_) {
    // A test that stopped early leaves no process behind.
    ::kill(pid_, SIGKILL);
    (void)reap();
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

bool Child::running() {
  pollfd ready{.fd = pidfd_, .events = POLLIN, .revents = 0};
  // A zero timeout makes this a non-blocking check; a readable pidfd or a poll error both count as
  // not running.
  return !ended_ && ::poll(&ready, 1, 0) == 0;
}

Ended Child::wait(std::chrono::milliseconds bound) {
  if (ended_) return *ended_;
  const auto stretched = ::orvelle::testing::scaled(bound);
  const auto start = std::chrono::steady_clock::now();
  pollfd ready{.fd = pidfd_, .events = POLLIN, .revents = 0};
  // poll returns 0 only on timeout; the killed child is still reaped below, so the result then
  // carries SIGKILL as its signal.
  if (::poll(&ready, 1, static_cast<int>(stretched.count())) == 0) {
    ADD_FAILURE() << "the child " << pid_ << " still runs after " << stretched.count() << " ms; killed";
    ::kill(pid_, SIGKILL);
  }
  ::orvelle::testing::note_wait(std::chrono::steady_clock::now() - start, stretched);
  return reap();
}

Ended Child::reap() {
  int raw = 0;
  // Only an interrupting signal retries the wait.
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  Ended ended;
  // A reaped child either exited or was killed by a signal, so exactly one of the two is set.
  if (WIFEXITED(raw)) ended.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) ended.signal = WTERMSIG(raw);
  ended.out = read_file(folder_ / "out");
  ended.err = read_file(folder_ / "err");
  // The cached result makes later waits return at once and keeps the destructor from killing the
  // child again.
  ended_ = ended;
  return ended;
}

// The temporary Child removes its folder once wait returns, after reap has already read out and
// err into the result.
Ended run(const Launch& launch, std::chrono::milliseconds bound) { return Child{launch}.wait(bound); }

}  // namespace orvelle::entry::testing
