#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvelle::bench {

using Clock = std::chrono::steady_clock;

struct ResidentSize {
  std::uint64_t currentKib;
  std::uint64_t peakKib;  // the high-water mark since the process started or it was last reset
};

// What /proc reports of the process's own memory (its children, the web processes, are not counted).
std::optional<ResidentSize> resident_size(pid_t pid);
// Starts the process's high-water mark afresh from its current resident size.
void reset_peak(pid_t pid);

struct Exit {
  std::optional<int> status;  // the exit status, when the process exited
  std::optional<int> signal;  // the signal that ended it otherwise
};

// The shell as a child process, in a home folder of its own (profile, cache, configuration and a download
// folder that the user's directory settings name), with its output kept in files there. Nothing of the
// user's own home is read or written.
class ShellProcess {
 public:
  ShellProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
  ~ShellProcess();
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;

  pid_t pid() const noexcept { return pid_; }
  // Just before the program was executed.
  Clock::time_point started() const noexcept { return started_; }
  // Waits until the process has ended, at most until `deadline`; nothing when it still runs.
  std::optional<Exit> wait_until(Clock::time_point deadline);
  // Ends the process (and so its web processes) for good.
  Exit kill();
  // The regular files in the download folder and directly in the home folder.
  std::size_t files_saved() const;

 private:
  std::filesystem::path home_;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  Clock::time_point started_;
  std::optional<Exit> exit_;
};

// An X server of the benchmark's own, for a run without a display; it ends with the object.
class PrivateXServer {
 public:
  PrivateXServer();
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // ":<n>"
  const std::string& display() const noexcept { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace orvelle::bench
