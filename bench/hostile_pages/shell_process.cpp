/*
 * Runs the shell under test as a child process in a throwaway home, reports on it, and provides a
 * private Xvfb. The ShellProcess constructor first makes the home and builds argv and the
 * environment as owned strings with pointer arrays. It then forks, sends the child's stdin to
 * /dev/null and its output to shell.out, and execs the program; the parent opens a pidfd on the
 * child. wait_until() and kill() both reap the child and cache the result in exit_, which later
 * calls and the destructor check so that reaping happens once. resident_size() and reset_peak()
 * read and write the process's /proc files, and PrivateXServer learns its display number from Xvfb
 * through a pipe.
 */
#include "shell_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace orvelle::bench {
namespace {

namespace fs = std::filesystem;

// The pointers point into `texts`, which must outlive the result and stay unchanged; the trailing
// nullptr ends the array for execve.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// This process's environment with the child's home and base folders in place of the user's.
std::vector<std::string> shell_environment(const fs::path& home) {
  // Any inherited variable of these names is dropped and the value here appended instead:
  // HOME=/home/u gives way to HOME=<the temporary home>.
  const std::map<std::string, std::string> replaced{
      {"HOME", home.string()},
      {"XDG_DATA_HOME", (home / ".local" / "share").string()},
      {"XDG_STATE_HOME", (home / ".local" / "state").string()},
      {"XDG_CACHE_HOME", (home / ".cache").string()},
      {"XDG_CONFIG_HOME", (home / ".config").string()},
      {"NO_AT_BRIDGE", "1"},
      {"GDK_BACKEND", "x11"},
  };
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // The name is the text up to the first '='; an entry without '=' is compared whole.
    const std::string_view text{*entry};
    if (!replaced.contains(std::string{text.substr(0, text.find('='))})) environment.emplace_back(text);
  }
  for (const auto& [name, value] : replaced) environment.push_back(name + "=" + value);
  return environment;
}

fs::path make_home() {
  // mkdtemp overwrites the trailing XXXXXX in the string's own buffer, which therefore names the
  // created folder.
  std::string pattern = (fs::temp_directory_path() / "orvelle-hostile-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error{"mkdtemp failed"};
  const fs::path home{pattern};
  fs::create_directories(home / ".config");
  fs::create_directories(home / "Downloads");
  // This points the download folder at home/Downloads, one of the two folders files_saved()
  // counts.
  std::ofstream{home / ".config" / "user-dirs.dirs"} << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
  return home;
}

// Every digit in the line is taken in order, so "VmRSS:    12345 kB" yields 12345.
std::uint64_t kib_field(std::string_view line) {
  std::uint64_t value = 0;
  for (const char c : line) {
    if (c >= '0' && c <= '9') value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// A raw status reports either an exit or a signal, so at most one of the two fields is set.
Exit decode(int raw) {
  Exit exit;
  if (WIFEXITED(raw)) exit.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) exit.signal = WTERMSIG(raw);
  return exit;
}

}  // namespace

std::optional<ResidentSize> resident_size(pid_t pid) {
  // If the process is gone the file cannot be opened, no line is read, and the result is nullopt.
  std::ifstream status{"/proc/" + std::to_string(pid) + "/status"};
  std::optional<std::uint64_t> current;
  std::optional<std::uint64_t> peak;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) current = kib_field(line);
    if (line.starts_with("VmHWM:")) peak = kib_field(line);
  }
  // A process that has ended but is not reaped yet has no memory lines.
  if (!current || !peak) return std::nullopt;
  return ResidentSize{*current, *peak};
}

// Writing 5 to clear_refs asks the kernel to reset VmHWM to the current VmRSS.
void reset_peak(pid_t pid) { std::ofstream{"/proc/" + std::to_string(pid) + "/clear_refs"} << "5\n"; }

ShellProcess::ShellProcess(const fs::path& program, const std::vector<std::string>& arguments)
    : home_(make_home()) {
  // The path is built before the fork, so the child only passes it to open.
  const std::string out = (home_ / "shell.out").string();
  std::vector<std::string> argv_texts{program.string()};
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = shell_environment(home_);
  // The pointer arrays are made before the fork from vectors that live until the constructor
  // returns, which is after the exec.
  std::vector<char*> argv = pointers(argv_texts);
  std::vector<char*> envp = pointers(environment);

  started_ = Clock::now();
  pid_ = ::fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int in = ::open("/dev/null", O_RDONLY);
    const int log = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Exit status 120 marks a failed redirection and 124 a failed execve, so both show up in
    // Exit::status.
    if (in < 0 || log < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(log, STDOUT_FILENO) < 0 ||
        ::dup2(log, STDERR_FILENO) < 0) {
      ::_exit(120);
    }
    ::close(in);
    ::close(log);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(124);
  }
  if (pid_ < 0) throw std::runtime_error{"fork failed"};
  // The pidfd turns readable when the child ends, which is what wait_until() polls for.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ < 0) throw std::runtime_error{"pidfd_open failed"};
}

ShellProcess::~ShellProcess() {
  // A child that still runs, or was never reaped, is killed and reaped before its home is removed.
  if (!exit_) (void)kill();
  ::close(pidfd_);
  std::error_code ignored;
  // The error_code overload reports failures instead of throwing from the destructor.
  fs::remove_all(home_, ignored);
}

std::optional<Exit> ShellProcess::wait_until(Clock::time_point deadline) {
  while (!exit_) {
    // Rounding up means 0.4 ms left gives a 1 ms poll instead of 0; a passed deadline is clamped
    // to 0 below, for one immediate check.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd ready{.fd = pidfd_, .events = POLLIN, .revents = 0};
    const int woken = ::poll(&ready, 1, static_cast<int>(std::max<long>(left.count(), 0)));
    // On an interrupt the loop computes the time left again and polls once more.
    if (woken < 0 && errno == EINTR) continue;
    // A timeout returns 0 and ends the wait with nothing; other poll errors do the same.
    if (woken <= 0) return std::nullopt;
    int raw = 0;
    // A readable pidfd means the child has exited, so waitpid returns at once unless it is
    // interrupted.
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    exit_ = decode(raw);
  }
  return exit_;
}

Exit ShellProcess::kill() {
  // After reaping, the pid may belong to another process, so the cached result is returned without
  // any signal.
  if (exit_) return *exit_;
  ::kill(pid_, SIGKILL);
  int raw = 0;
  while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  exit_ = decode(raw);
  return *exit_;
}

std::size_t ShellProcess::files_saved() const {
  std::size_t count = 0;
  std::error_code failed;
  // Only these two folders are read, without recursion; shell.out is the benchmark's own log and
  // is not counted.
  for (const fs::path& folder : {home_, home_ / "Downloads"}) {
    for (const auto& entry : fs::directory_iterator{folder, failed}) {
      if (entry.is_regular_file(failed) && entry.path().filename() != "shell.out") ++count;
    }
  }
  return count;
}

PrivateXServer::PrivateXServer() {
  int channel[2];
  // The write end's number goes to Xvfb through -displayfd, and the child inherits that descriptor
  // across exec.
  if (::pipe(channel) != 0) throw std::runtime_error{"pipe failed"};
  const std::string fd = std::to_string(channel[1]);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(channel[0]);
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
    // -displayfd picks a free display and writes its number once the server accepts clients; -noreset
    // keeps it from resetting whenever its last client leaves.
    ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(channel[1]);
  // The parent closes its write end before anything else, so the read end sees end-of-file once
  // Xvfb exits without writing.
  if (pid_ < 0) {
    ::close(channel[0]);
    throw std::runtime_error{"fork failed"};
  }
  // Characters are read one at a time up to the newline, with each read waiting up to 30 s; a
  // timeout, end-of-file or error leaves what has been read so far.
  std::string number;
  pollfd ready{.fd = channel[0], .events = POLLIN, .revents = 0};
  char c = 0;
  while (::poll(&ready, 1, 30'000) > 0 && ::read(channel[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(channel[0]);
  // No digits means Xvfb never reported a display, so it is stopped and reaped before the throw.
  if (number.empty()) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error{"Xvfb did not start (is it installed?)"};
  }
  // When Xvfb writes "1\n", the display becomes ":1".
  display_ = ":" + number;
}

PrivateXServer::~PrivateXServer() {
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

}  // namespace orvelle::bench
