#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What a download may be called and where the save dialog starts: texts only, nothing here touches the
// file system.
namespace orvelle::shell::policy {

// The most bytes a proposed name keeps; a temporary name built from it stays below the file systems'
// 255-byte limit.
inline constexpr std::size_t kMaxProposedNameBytes = 200;
// Proposed when nothing of the suggested name is left.
inline constexpr std::string_view kFallbackName = "download";

// A name the page suggested, made fit to propose: valid UTF-8 (each ill-formed sequence becomes U+FFFD);
// no path separator or look-alike of one, control character, line or paragraph separator, format character
// (the direction overrides among them) or other invisible, default-ignorable character such as a filler
// (each becomes "_", as name_characters.hpp lists them); no leading dots or spaces, no trailing spaces; a
// leading "-" gets a "_" before it; at most kMaxProposedNameBytes bytes, cut at a character, its extension
// kept; never empty, "." or "..".
std::string safe_file_name(std::string_view suggested);

// What the backend knows of the user's folders.
struct UserFolders {
  std::optional<std::string> home{};
  // The XDG download and documents folders, when the user-directory list names them.
  std::optional<std::string> download{};
  std::optional<std::string> documents{};
  // Whether a path is an existing folder.
  std::function<bool(const std::string&)> is_folder{};
  // Whether two paths are the same folder (through links too).
  std::function<bool(const std::string&, const std::string&)> same_folder{};
};

// The folder the save dialog starts in: the first of the XDG download folder, "Downloads" in the home
// folder, the XDG documents folder and "Documents" in the home folder that is an existing folder other
// than the home folder itself and the root; nothing when none is. (The desktop folder is no candidate: a
// file saved there can become a launcher on the desktop.)
std::optional<std::string> proposed_folder(const UserFolders& folders);

// The folder to make, and then propose, when proposed_folder finds none: the conventional download folder,
// "Downloads" in the home folder; nothing when the home folder is unknown or not absolute.
std::optional<std::string> download_folder_to_make(const UserFolders& folders);

// The name of the file a download is written to until it is complete, in the folder of `finalName`:
// visible, so that a file left by a crash is found, and unique through `token`.
std::string temporary_name(std::string_view finalName, std::string_view token);

// The name to keep a download under when `name` is taken: "report (2).pdf" for "report.pdf" and 2. The
// number goes before the extension, which a leading dot does not begin.
std::string numbered_name(std::string_view name, unsigned number);

}  // namespace orvelle::shell::policy
