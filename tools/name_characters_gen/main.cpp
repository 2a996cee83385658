// Writes, as a C++ source, the characters that a proposed download name never keeps, as ascending,
// disjoint ranges of code points, taken from Unicode's tables:
//  - the path separators "/" and "\";
//  - controls (Cc), format characters (Cf), line and paragraph separators (Zl, Zp) and every
//    Default_Ignorable_Code_Point (fillers, variation selectors, the tag characters), which show nothing
//    or make a name read otherwise;
//  - the look-alikes of "/" and "\": what the confusables map to one of them alone (letters excepted: a
//    letter of a script is part of that script's names), and what a compatibility decomposition turns
//    into a text that holds one of them.
//
//   orvelle-name-characters-gen --unicode-data UnicodeData.txt --derived-core DerivedCoreProperties.txt
//                               --output FILE.cpp --namespace NS --function NAME --header H

#include <unicode/uchar.h>
#include <unicode/uclean.h>
#include <unicode/uspoof.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tool_support.hpp"

namespace tools = orvelle::tools;

namespace {

// The highest Unicode code point; larger hex values are rejected, and the confusables search stops
// here.
constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kSlash = 0x2F;
constexpr char32_t kBackslash = 0x5C;

// Both ends are inclusive, so a single character is {c, c}.
struct Range {
  char32_t first;
  char32_t last;
};

std::string_view trimmed(std::string_view text) {
  // Carriage returns are trimmed too, so files with CRLF line ends read the same; an all-blank
  // text gives an empty view.
  const auto start = text.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

std::vector<std::string_view> fields(std::string_view line, char separator) {
  std::vector<std::string_view> out;
  // Empty fields are kept, so "a;;b" gives three fields and a trailing separator adds an empty
  // one; a line without the separator is one field.
  for (std::size_t at = 0;;) {
    const auto next = line.find(separator, at);
    out.push_back(trimmed(line.substr(at, next - at)));
    if (next == std::string_view::npos) return out;
    at = next + 1;
  }
}

std::optional<char32_t> code_point(std::string_view hex) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  // The whole text must be hex digits; an empty text, trailing characters or a value above the
  // last code point, such as "110000", give no code point.
  if (error != std::errc{} || end != hex.data() + hex.size() || hex.empty() || value > kLastCodePoint) {
    return std::nullopt;
  }
  return static_cast<char32_t>(value);
}

// "XXXX" or "XXXX..YYYY".
std::optional<Range> code_point_range(std::string_view text) {
  // Without "..", substr keeps the whole text, and first and last are the same point; "0041..005A"
  // gives 0x41 to 0x5A, and a reversed pair is refused.
  const auto dots = text.find("..");
  const auto first = code_point(text.substr(0, dots));
  const auto last = dots == std::string_view::npos ? first : code_point(text.substr(dots + 2));
  if (!first || !last || *last < *first) return std::nullopt;
  return Range{*first, *last};
}

std::vector<std::string_view> lines(const std::vector<std::uint8_t>& bytes) {
  const std::string_view text{reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  std::vector<std::string_view> out;
  // The text is split on newlines only; a last line without one is kept, and a final newline adds
  // no empty line.
  for (std::size_t at = 0; at < text.size();) {
    auto next = text.find('\n', at);
    if (next == std::string_view::npos) next = text.size();
    out.push_back(text.substr(at, next - at));
    at = next + 1;
  }
  return out;
}

// What UnicodeData.txt says of the characters that matter here.
struct CharacterData {
  std::vector<Range> replacedCategories;
  // Every code point of a letter category, in file order; run searches them with a binary search,
  // so they must be ascending.
  std::vector<char32_t> letters;
  // Each decomposition as its code points, its tag ("<wide>" and the like) left out.
  std::map<char32_t, std::vector<char32_t>> decompositions;
};

std::expected<CharacterData, std::string> read_unicode_data(const std::vector<std::uint8_t>& bytes) {
  CharacterData data;
  std::optional<char32_t> rangeStart;
  std::size_t number = 0;
  for (const auto line : lines(bytes)) {
    ++number;
    if (trimmed(line).empty()) continue;
    const auto f = fields(line, ';');
    // A record must have exactly 15 semicolon-separated fields; any other non-blank line stops the
    // whole read.
    const auto at = f.size() == 15 ? code_point(f[0]) : std::nullopt;
    if (!at) return std::unexpected("line " + std::to_string(number) + " is not a character's record");
    const std::string_view name = f[1];
    const std::string_view category = f[2];
    // A range is given by its first and last records, "<..., First>" and "<..., Last>".
    Range range{*at, *at};
    // The opening record of a range is only remembered; the category and decomposition are taken
    // from the closing record.
    if (name.ends_with(", First>")) {
      rangeStart = *at;
      continue;
    }
    if (name.ends_with(", Last>")) {
      if (!rangeStart) return std::unexpected("line " + std::to_string(number) + " ends a range that did not start");
      // The range runs from the remembered first point to this record's point; the start is
      // cleared so the next Last record needs a new First.
      range.first = *std::exchange(rangeStart, std::nullopt);
    }
    // Only these four categories are replaced; a range record adds all of its points at once.
    if (category == "Cc" || category == "Cf" || category == "Zl" || category == "Zp") {
      data.replacedCategories.push_back(range);
    }
    if (category.starts_with('L')) {
      // Letters of a range are expanded one by one, because the binary search looks up single code
      // points.
      for (char32_t c = range.first; c <= range.last; ++c) data.letters.push_back(c);
    }
    std::string_view decomposition = f[5];
    // A tag is cut off along with its closing bracket, so "<compat> 0020 0301" leaves "0020 0301".
    if (decomposition.starts_with('<')) decomposition = trimmed(decomposition.substr(decomposition.find('>') + 1));
    if (decomposition.empty()) continue;
    std::vector<char32_t> parts;
    for (const auto part : fields(decomposition, ' ')) {
      const auto c = code_point(part);
      if (!c) return std::unexpected("line " + std::to_string(number) + " has an unreadable decomposition");
      parts.push_back(*c);
    }
    // The decomposition is stored under the record's own code point; a character listed twice
    // keeps its later decomposition.
    data.decompositions[*at] = std::move(parts);
  }
  // A First record with no Last record before the end of the file.
  if (rangeStart) return std::unexpected("a range runs past the end of the file");
  // A file that yields no such character is treated as the wrong file.
  if (data.replacedCategories.empty()) return std::unexpected("names no control or format character");
  return data;
}

std::expected<std::vector<Range>, std::string> read_default_ignorable(const std::vector<std::uint8_t>& bytes) {
  std::vector<Range> ranges;
  std::size_t number = 0;
  for (auto line : lines(bytes)) {
    ++number;
    // Everything from '#' on is a comment, so a line like "00AD ; Default_Ignorable_Code_Point #
    // ..." leaves two fields.
    line = trimmed(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const auto f = fields(line, ';');
    // Lines for other properties are skipped, not refused.
    if (f.size() != 2 || f[1] != "Default_Ignorable_Code_Point") continue;
    const auto range = code_point_range(f[0]);
    if (!range) return std::unexpected("line " + std::to_string(number) + " names no code points");
    ranges.push_back(*range);
  }
  if (ranges.empty()) return std::unexpected("names no Default_Ignorable_Code_Point");
  return ranges;
}

// Whether the full decomposition of `c` holds a separator.
bool decomposes_to_separator(char32_t c, const std::map<char32_t, std::vector<char32_t>>& decompositions) {
  const auto found = decompositions.find(c);
  if (found == decompositions.end()) return false;
  // Parts are followed through their own decompositions, so a separator reached at any depth
  // counts; the recursion ends only if no decomposition leads back to itself.
  return std::ranges::any_of(found->second, [&](char32_t part) {
    return part == kSlash || part == kBackslash || decomposes_to_separator(part, decompositions);
  });
}

using SpoofChecker = std::unique_ptr<USpoofChecker, decltype(&uspoof_close)>;

// The characters whose confusable skeleton is "/" or "\" alone.
std::expected<std::vector<char32_t>, std::string> confusable_separators() {
  UErrorCode status = U_ZERO_ERROR;
  const SpoofChecker checker{uspoof_open(&status), &uspoof_close};
  if (U_FAILURE(status)) return std::unexpected(std::string{"cannot open the confusables: "} + u_errorName(status));
  std::vector<char32_t> found;
  for (char32_t c = 0; c <= kLastCodePoint; ++c) {
    // Surrogate code points are not characters and cannot be encoded alone in UTF-16.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    UChar text[2];
    int32_t length = 0;
    // Writes one unit, or two for a point above 0xFFFF, which the two-unit buffer holds.
    U16_APPEND_UNSAFE(text, length, static_cast<UChar32>(c));
    UChar skeleton[32];
    // ICU calls do nothing when handed a failing status, so the status is reset before each call.
    status = U_ZERO_ERROR;
    const int32_t size = uspoof_getSkeleton(checker.get(), 0, text, length, skeleton, 32, &status);
    // A skeleton too long for 32 units cannot be a single separator, so the point is skipped
    // instead of failing the search.
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) return std::unexpected(std::string{"cannot read a skeleton: "} + u_errorName(status));
    // Only a skeleton of exactly one unit that is a separator counts; a skeleton that merely
    // contains one does not.
    if (size == 1 && (skeleton[0] == kSlash || skeleton[0] == kBackslash)) found.push_back(c);
  }
  return found;
}

std::vector<Range> merged(std::vector<Range> ranges) {
  // Sorting by first lets a single pass join each range into the last one kept.
  std::ranges::sort(ranges, {}, &Range::first);
  std::vector<Range> out;
  for (const auto& r : ranges) {
    // Overlapping or touching ranges join: {0x2F, 0x2F} and {0x30, 0x35} become {0x2F, 0x35}.
    if (!out.empty() && r.first <= out.back().last + 1) {
      out.back().last = std::max(out.back().last, r.last);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

std::string hex(char32_t c) {
  char text[16];
  // At least four uppercase digits: 0x2F prints as 0x002F, and 0x10FFFF prints in full.
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(c));
  return text;
}

std::expected<void, std::string> write_source(std::ostream& out, const tools::CommandLine& line,
                                              const std::vector<Range>& ranges) {
  const auto& options = line.options;
  // The generated code names CodePointRange unqualified inside the given namespace, so the header
  // must make it visible there.
  out << "// Generated when the program is built; changes here are overwritten.\n"
      << "#include \"" << options.at("header") << "\"\n\n"
      << "#include <array>\n#include <span>\n\n"
      << "namespace " << options.at("namespace") << " {\nnamespace {\n\n"
      << "constexpr std::array<CodePointRange, " << ranges.size() << "> kRanges{{\n";
  for (const auto& r : ranges) out << "    {" << hex(r.first) << ", " << hex(r.last) << "},\n";
  out << "}};\n\n}  // namespace\n\n"
      << "std::span<const CodePointRange> " << options.at("function") << "() noexcept { return kRanges; }\n\n"
      << "}  // namespace " << options.at("namespace") << "\n";
  return {};
}

std::expected<void, std::string> run(const tools::CommandLine& line) {
  // Each input is read and parsed in turn; the first failure is returned, prefixed with the file
  // it came from.
  const auto& options = line.options;
  const auto unicodeBytes = tools::read_file(options.at("unicode-data"));
  if (!unicodeBytes) return std::unexpected(options.at("unicode-data") + ": " + unicodeBytes.error());
  const auto characters = read_unicode_data(*unicodeBytes);
  if (!characters) return std::unexpected(options.at("unicode-data") + ": " + characters.error());
  const auto coreBytes = tools::read_file(options.at("derived-core"));
  if (!coreBytes) return std::unexpected(options.at("derived-core") + ": " + coreBytes.error());
  const auto ignorable = read_default_ignorable(*coreBytes);
  if (!ignorable) return std::unexpected(options.at("derived-core") + ": " + ignorable.error());
  const auto confusable = confusable_separators();
  if (!confusable) return std::unexpected(confusable.error());

  // The two separators go in as single points; everything is merged once at the end, so overlaps
  // between sources do not matter.
  std::vector<Range> ranges{{kSlash, kSlash}, {kBackslash, kBackslash}};
  ranges.insert(ranges.end(), characters->replacedCategories.begin(), characters->replacedCategories.end());
  ranges.insert(ranges.end(), ignorable->begin(), ignorable->end());
  for (const char32_t c : *confusable) {
    // A confusable is kept only if UnicodeData.txt did not list it as a letter.
    if (!std::ranges::binary_search(characters->letters, c)) ranges.push_back({c, c});
  }
  // Every character with a decomposition is tested, letters included, unlike the confusables.
  for (const auto& [c, parts] : characters->decompositions) {
    if (decomposes_to_separator(c, characters->decompositions)) ranges.push_back({c, c});
  }
  return tools::write_file(options.at("output"),
                           [&](std::ostream& out) { return write_source(out, line, merged(std::move(ranges))); });
}

}  // namespace

int main(int argc, char** argv) {
  const auto line = tools::parse_command_line(
      argc, argv, {"unicode-data", "derived-core", "output", "namespace", "function", "header"});
  // The outcome is settled before u_cleanup, which must only run once no ICU object is open; the
  // spoof checker is closed when confusable_separators returns.
  const auto outcome = line ? run(*line) : std::unexpected(line.error());
  // ICU keeps its data until told to let it go.
  u_cleanup();
  return tools::report(outcome, "orvelle-name-characters-gen");
}
