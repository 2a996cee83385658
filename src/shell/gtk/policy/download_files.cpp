/*
 * Creates the temporary file a download is written to, and moves the finished file to its name.
 * create_temporary retries random names with O_EXCL. place_download walks the target and the
 * numbered names beside it. For each name it tries a no-replace rename, then a hard link, then a
 * check followed by a plain rename, depending on what the file system supports. PlacingCalls
 * carries the system calls, so they can be swapped.
 */
#include "shell/gtk/policy/download_files.hpp"

#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/core/policy/download_names.hpp"

namespace orvelle::shell::gtk {
namespace {

namespace fs = std::filesystem;

// Each attempt draws a new six-character token; a taken name draws again, and any other error
// stops at once.
constexpr int kTemporaryAttempts = 16;
// How many numbered names beside a taken one are tried before the download stays where it is.
constexpr unsigned kNumberedNames = 1000;

std::string random_token() {
  constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string token;
  for (int i = 0; i < 6; ++i) {
    token += kLetters[static_cast<std::size_t>(g_random_int_range(0, static_cast<gint32>(kLetters.size())))];
  }
  return token;
}

// Turns a -1 return into the errno it left, so each PlacingCalls member answers 0 or an errno
// value.
int status_of(int result) { return result == 0 ? 0 : errno; }

std::string reason(int error) { return std::strerror(error); }

// Puts `temporary` at `target` unless a file has that name: 0, EEXIST, or another reason.
int place_if_free(const fs::path& temporary, const fs::path& target, const PlacingCalls& calls) {
  const int renamed = calls.rename_no_replace(temporary, target);
  // EINVAL or ENOSYS means the no-replace flag is unsupported; any other answer, EEXIST included,
  // is final.
  if (renamed != EINVAL && renamed != ENOSYS) return renamed;
  // The file system cannot refuse in a rename; a hard link refuses a taken name as atomically.
  const int linked = calls.link(temporary, target);
  if (linked == 0) {
    (void)calls.unlink(temporary);
    return 0;
  }
  if (linked == EEXIST) return EEXIST;
  if (linked != EPERM && linked != EOPNOTSUPP && linked != EXDEV) return linked;
  // Nor a link (FAT and its kind): the name is checked first, the only way left.
  if (calls.exists(target)) return EEXIST;
  return calls.rename(temporary, target);
}

}  // namespace

std::expected<fs::path, std::string> create_temporary(const fs::path& target) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const fs::path candidate =
        target.parent_path() / policy::temporary_name(target.filename().string(), random_token());
    // O_EXCL with O_NOFOLLOW refuses any existing file or link, so nothing already there is
    // opened.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) return std::unexpected(reason(errno));
  }
  return std::unexpected(reason(EEXIST));
}

PlacingCalls system_placing_calls() {
  return {
      .rename_no_replace = [](const fs::path& from, const fs::path& to) {
        return status_of(::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE));
      },
      .link = [](const fs::path& from, const fs::path& to) { return status_of(::link(from.c_str(), to.c_str())); },
      .unlink = [](const fs::path& file) { return status_of(::unlink(file.c_str())); },
      .rename = [](const fs::path& from, const fs::path& to) { return status_of(::rename(from.c_str(), to.c_str())); },
      .exists = [](const fs::path& file) {
        std::error_code ignored;
        return fs::exists(fs::symlink_status(file, ignored));
      },
  };
}

std::expected<fs::path, std::string> place_download(const fs::path& temporary, const fs::path& target, bool replace,
                                                    const PlacingCalls& calls) {
  if (replace) {
    if (const int renamed = calls.rename(temporary, target); renamed != 0) return std::unexpected(reason(renamed));
    return target;
  }
  const std::string name = target.filename().string();
  // Number 0 is the target itself, so up to 1001 names are tried; only EEXIST moves on to the next
  // one.
  for (unsigned number = 0; number <= kNumberedNames; ++number) {
    const fs::path candidate = number == 0 ? target : target.parent_path() / policy::numbered_name(name, number);
    const int placed = place_if_free(temporary, candidate, calls);
    if (placed == 0) return candidate;
    if (placed != EEXIST) return std::unexpected(reason(placed));
  }
  return std::unexpected(reason(EEXIST));
}

}  // namespace orvelle::shell::gtk
