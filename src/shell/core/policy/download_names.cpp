/*
 * Turns a page's suggested download name into a name fit to propose, and chooses or names the
 * folder the save dialog starts in. All of it is string work; the file system is reached only
 * through the UserFolders callbacks. safe_file_name applies character replacement, trimming, the
 * option guard and shortening, in that order. temporary_name and numbered_name derive further
 * names from a final name.
 */
#include "shell/core/policy/download_names.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "platform/utf8.hpp"
#include "shell/core/policy/name_characters.hpp"
#include "shell/core/state/base_paths.hpp"

namespace orvelle::shell::policy {
namespace {

constexpr std::size_t kMaxExtensionBytes = 16;
constexpr std::string_view kTemporarySuffix = ".part";
constexpr std::string_view kConventionalDownloadFolder = "Downloads";
constexpr std::string_view kOptionPrefix = "_";

// Characters that change what a name looks like or where it points rather than showing themselves.
bool replaced(char32_t c) {
  const auto ranges = name_replaced_characters();
  // upper_bound finds the first range that starts after c, so only the range before it can hold c.
  // This requires the ranges to be sorted by first and not to overlap.
  const auto after = std::ranges::upper_bound(ranges, c, {}, &CodePointRange::first);
  return after != ranges.begin() && c <= std::prev(after)->last;
}

// The longest prefix of `text` of at most `bytes` bytes that ends at a character.
std::string_view cut(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string shortened(const std::string& name, std::size_t bytes) {
  if (name.size() <= bytes) return name;
  const auto dot = name.rfind('.');
  // An extension of at most 16 bytes, dot included, is kept whole and the stem is cut to make
  // room. A 250-byte name ending in ".pdf" becomes 196 bytes of stem plus ".pdf".
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxExtensionBytes) {
    const std::string_view extension = std::string_view{name}.substr(dot);
    return std::string{cut(name, bytes - extension.size())} + std::string{extension};
  }
  return std::string{cut(name, bytes)};
}

std::string trimmed(std::string name) {
  const auto start = name.find_first_not_of(". ");
  // A name made only of dots and spaces, such as "..", becomes empty and so ends as kFallbackName.
  if (start == std::string::npos) return {};
  name.erase(0, start);
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

}  // namespace

std::string safe_file_name(std::string_view suggested) {
  const std::string text = platform::utf8_lossy(suggested);
  std::string name;
  for (std::size_t at = 0; at < text.size();) {
    const platform::Utf8Step step = platform::decode_utf8(text, at);
    if (replaced(step.ch)) {
      name += '_';
    } else {
      name.append(text, at, step.size);
    }
    at += step.size;
  }
  name = trimmed(std::move(name));
  // A name that starts like a command's option is not taken for one where a command line names the file.
  if (name.starts_with('-')) name.insert(0, kOptionPrefix);
  // Trimmed again because the cut can leave the name ending in spaces. The "_" added before a
  // leading "-" counts toward the byte limit.
  name = trimmed(shortened(std::move(name), kMaxProposedNameBytes));
  return name.empty() ? std::string{kFallbackName} : name;
}

std::optional<std::string> proposed_folder(const UserFolders& folders) {
  std::vector<std::string> candidates;
  const auto in_home = [&](std::string_view name) {
    if (folders.home) candidates.push_back(paths::normalize(*folders.home + "/" + std::string{name}));
  };
  if (folders.download) candidates.push_back(*folders.download);
  in_home(kConventionalDownloadFolder);
  if (folders.documents) candidates.push_back(*folders.documents);
  in_home("Documents");
  for (const auto& folder : candidates) {
    // XDG paths are taken as given but normalized for the root test. The home folder itself is
    // refused, even when it is reached through a link.
    if (!paths::is_absolute(folder) || paths::normalize(folder) == "/" || !folders.is_folder(folder)) continue;
    if (folders.home && folders.same_folder(folder, *folders.home)) continue;
    return folder;
  }
  return std::nullopt;
}

std::optional<std::string> download_folder_to_make(const UserFolders& folders) {
  if (!folders.home || !paths::is_absolute(*folders.home)) return std::nullopt;
  return paths::normalize(*folders.home + "/" + std::string{kConventionalDownloadFolder});
}

std::string temporary_name(std::string_view finalName, std::string_view token) {
  const std::string tail = "." + std::string{token} + std::string{kTemporarySuffix};
  // The final name is cut to kMaxProposedNameBytes first. For example, "report.pdf" with token
  // "k1" gives "report.pdf.k1.part".
  return std::string{cut(finalName, kMaxProposedNameBytes)} + tail;
}

std::string numbered_name(std::string_view name, unsigned number) {
  const auto dot = name.rfind('.');
  // A dot at index 0 starts no extension. ".bashrc" with 2 gives ".bashrc (2)", and "a.tar.gz"
  // with 3 gives "a.tar (3).gz".
  const std::size_t stem = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
  return std::string{name.substr(0, stem)} + " (" + std::to_string(number) + ")" + std::string{name.substr(stem)};
}

}  // namespace orvelle::shell::policy
