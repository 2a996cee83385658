/*
 * Parses, prints and orders semantic versions. Version::parse runs a one-pass Parser that moves a
 * byte position through the major, minor and patch numbers, then optional '-' pre-release and '+'
 * build identifiers, and stops at the first fault with a VersionError holding kind, part and
 * offset. message and debug_string turn that error into text, and compare_precedence orders
 * versions field by field, then identifier by identifier.
 */
#include "platform/semver.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace orvelle::platform {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) noexcept {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) noexcept { return std::all_of(s.begin(), s.end(), is_digit); }

std::string_view part_name(VersionPart part) noexcept {
  switch (part) {
    case VersionPart::Major: return "major number";
    case VersionPart::Minor: return "minor number";
    case VersionPart::Patch: return "patch number";
    case VersionPart::PreRelease: return "pre-release identifier";
    case VersionPart::Build: return "build identifier";
  }
  // Reached only for values outside the listed enumerators; it keeps the function returning a
  // name.
  return "version";
}

std::string quoted_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  // Printable ASCII is shown in quotes; any other byte is shown as two lowercase hex digits, so
  // '\n' gives "byte 0x0a".
  if (byte >= 0x20 && byte < 0x7F) return std::string{'\''} + c + '\'';
  constexpr char kHex[] = "0123456789abcdef";
  return std::string{"byte 0x"} + kHex[byte >> 4] + kHex[byte & 0xF];
}

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::expected<Version, VersionError> run() {
    // Checked before any number, so empty text gets its own kind rather than UnexpectedEnd in the
    // major number.
    if (text_.empty()) return error(VersionErrorKind::Empty, VersionPart::Major);
    Version v;
    auto major = number(VersionPart::Major, '.');
    if (!major) return std::unexpected(major.error());
    auto minor = number(VersionPart::Minor, '.');
    if (!minor) return std::unexpected(minor.error());
    // Patch takes no separator, since '-', '+' or the end may follow it.
    auto patch = number(VersionPart::Patch, std::nullopt);
    if (!patch) return std::unexpected(patch.error());
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    if (at_end()) return v;
    if (peek() == '-') {
      ++pos_;
      if (auto e = identifiers(VersionPart::PreRelease, v.preRelease)) return std::unexpected(*e);
    }
    // Checked after the pre-release, so '+' may follow either the patch number or the pre-release
    // identifiers, which stop at '+'.
    if (!at_end() && peek() == '+') {
      ++pos_;
      if (auto e = identifiers(VersionPart::Build, v.build)) return std::unexpected(*e);
    }
    // Only '-' or '+' may follow the patch number.
    if (!at_end()) return error(VersionErrorKind::UnexpectedCharacter, VersionPart::Patch, peek());
    return v;
  }

 private:
  bool at_end() const noexcept { return pos_ == text_.size(); }
  char peek() const noexcept { return text_[pos_]; }

  std::unexpected<VersionError> error(VersionErrorKind kind, VersionPart part,
                                      std::optional<char> found = std::nullopt) const {
    // Reports at the current position; error_at is for faults that belong to the start of a token
    // the cursor has already passed.
    return std::unexpected(VersionError{kind, part, pos_, found});
  }
  std::unexpected<VersionError> error_at(std::size_t at, VersionErrorKind kind, VersionPart part) const {
    return std::unexpected(VersionError{kind, part, at, std::nullopt});
  }

  // A number without leading zeros, then `separator` when one is asked for.
  std::expected<std::uint64_t, VersionError> number(VersionPart part, std::optional<char> separator) {
    const std::size_t start = pos_;
    while (!at_end() && is_digit(peek())) ++pos_;
    if (pos_ == start) {
      // With no digits, the fault is the end or the byte found: "1.x.0" fails at position 2 with
      // 'x' in the minor number.
      if (at_end()) return error(VersionErrorKind::UnexpectedEnd, part);
      return error(VersionErrorKind::UnexpectedCharacter, part, peek());
    }
    auto value = numeric(text_.substr(start, pos_ - start), start, part);
    if (!value) return value;
    if (separator) {
      // A missing separator is blamed on the next number: "1.2" gives UnexpectedEnd in the patch
      // number at position 3.
      if (at_end()) return error(VersionErrorKind::UnexpectedEnd, part == VersionPart::Major ? VersionPart::Minor
                                                                                               : VersionPart::Patch);
      // "1.2x.3" fails at position 3 with 'x' in the minor number.
      if (peek() != *separator) return error(VersionErrorKind::UnexpectedCharacter, part, peek());
      ++pos_;
    }
    return value;
  }

  std::expected<std::uint64_t, VersionError> numeric(std::string_view digits, std::size_t start,
                                                     VersionPart part) const {
    // A lone "0" is allowed; "01" is reported at the token's start, not where the cursor stopped.
    if (digits.size() > 1 && digits.front() == '0') return error_at(start, VersionErrorKind::LeadingZero, part);
    std::uint64_t value = 0;
    // The digits are all decimal and non-empty, so from_chars fails only when the value is beyond
    // 2^64 - 1, such as 18446744073709551616.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), value).ec != std::errc{}) {
      return error_at(start, VersionErrorKind::Overflow, part);
    }
    return value;
  }

  // Dot-separated identifiers up to '+' (for a pre-release) or the end of the text.
  std::optional<VersionError> identifiers(VersionPart part, std::vector<std::string>& out) {
    while (true) {
      const std::size_t start = pos_;
      while (!at_end() && is_identifier_char(peek())) ++pos_;
      const std::string_view id = text_.substr(start, pos_ - start);
      if (id.empty()) {
        // An identifier that ends at '.', '+' or the end is EmptyIdentifier; any other byte that
        // stopped the run is an UnexpectedCharacter, as in "1.0.0-_".
        if (at_end() || peek() == '.' || peek() == '+') return error(VersionErrorKind::EmptyIdentifier, part).error();
        return error(VersionErrorKind::UnexpectedCharacter, part, peek()).error();
      }
      // Only numeric pre-release identifiers are checked for leading zeros and overflow; build
      // identifiers such as "001" are kept as written.
      if (part == VersionPart::PreRelease && all_digits(id)) {
        if (auto value = numeric(id, start, part); !value) return value.error();
      }
      out.emplace_back(id);
      // A pre-release stops at '+' and leaves it for run(). A build runs to the end, so a second
      // '+' in it is an UnexpectedCharacter.
      if (at_end() || (part == VersionPart::PreRelease && peek() == '+')) return std::nullopt;
      if (peek() != '.') return error(VersionErrorKind::UnexpectedCharacter, part, peek()).error();
      ++pos_;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Numeric identifiers (validated: no leading zeros, within 64 bits) compare by length, then by digits.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_num = all_digits(a);
  const bool b_num = all_digits(b);
  if (a_num && b_num) {
    // Numeric identifiers have no leading zeros, so the longer digit run is the larger number:
    // "10" is greater than "9" without converting either.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // A numeric identifier sorts before an alphanumeric one; two alphanumeric ones compare by their
  // characters.
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

void append_joined(std::string& out, char lead, const std::vector<std::string>& ids) {
  // An empty list adds nothing, so a version without pre-release or build adds no '-' or '+'.
  if (ids.empty()) return;
  out += lead;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) out += '.';
    out += ids[i];
  }
}

}  // namespace

std::string VersionError::message() const {
  const std::string where = " at position " + std::to_string(position);
  const std::string_view what = part_name(part);
  switch (kind) {
    case VersionErrorKind::Empty:
      return "empty text: a version needs a major, a minor and a patch number";
    case VersionErrorKind::UnexpectedEnd:
      return "the text ends" + where + " where the " + std::string{what} + " should be";
    case VersionErrorKind::UnexpectedCharacter:
      // Only UnexpectedCharacter errors are built with `found` set; value_or covers errors made by
      // hand without it.
      return "unexpected " + quoted_byte(found.value_or('\0')) + where + " in the " + std::string{what};
    case VersionErrorKind::LeadingZero:
      return "leading zero in the " + std::string{what} + where;
    case VersionErrorKind::Overflow:
      return "the " + std::string{what} + where + " does not fit in 64 bits";
    case VersionErrorKind::EmptyIdentifier:
      return "empty " + std::string{what} + where;
  }
  return "invalid version";
}

std::string debug_string(const VersionError& error) {
  std::string out = "VersionError(\"";
  for (char c : error.message()) {
    // Quotes and backslashes are escaped so the message cannot end the quoted form early.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += "\")";
  return out;
}

std::expected<Version, VersionError> Version::parse(std::string_view text) { return Parser{text}.run(); }

std::string Version::to_string() const {
  std::string out = std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
  append_joined(out, '-', preRelease);
  append_joined(out, '+', build);
  return out;
}

std::strong_ordering compare_precedence(const Version& a, const Version& b) {
  // The three numbers compare as a tuple, so the first difference decides.
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
  const bool a_release = a.preRelease.empty();
  const bool b_release = b.preRelease.empty();
  // A release (true) is greater than a pre-release (false), so 1.0.0-alpha < 1.0.0; two releases
  // with equal numbers are equal.
  if (a_release || b_release) return a_release <=> b_release;
  const std::size_t n = std::min(a.preRelease.size(), b.preRelease.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a.preRelease[i], b.preRelease[i]); c != 0) return c;
  }
  // When one list is a prefix of the other, the longer one sorts later, so 1.0.0-alpha <
  // 1.0.0-alpha.1.
  return a.preRelease.size() <=> b.preRelease.size();
}

}  // namespace orvelle::platform
