#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle::platform {

enum class VersionErrorKind {
  Empty,                // nothing to parse
  UnexpectedEnd,        // the text stops where `part` should be
  UnexpectedCharacter,  // `found` cannot stand at `position` in `part`
  LeadingZero,          // a numeric `part` that starts with 0 and has further digits
  Overflow,             // a numeric `part` beyond 64 bits
  EmptyIdentifier,      // "1.0.0-a..b", "1.0.0+": a dot-separated identifier with no characters
};

// The part of a version in which a parse error was found.
enum class VersionPart { Major, Minor, Patch, PreRelease, Build };

struct VersionError {
  VersionErrorKind kind;
  VersionPart part;
  std::size_t position;       // byte offset in the parsed text
  std::optional<char> found;  // the offending byte, for UnexpectedCharacter

  // A sentence that says what is wrong and where.
  std::string message() const;
  friend bool operator==(const VersionError&, const VersionError&) = default;
};

// The error with its message: VersionError("...").
std::string debug_string(const VersionError& error);

// A semantic version (Semantic Versioning 2.0.0): MAJOR.MINOR.PATCH[-PRE][+BUILD], strictly as written,
// without a leading "v" or surrounding space.
struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  // Dot-separated identifiers as written; numeric ones are validated and compare as numbers.
  std::vector<std::string> preRelease;
  std::vector<std::string> build;

  static std::expected<Version, VersionError> parse(std::string_view text);
  // The text form; parsing it gives an equal version back.
  std::string to_string() const;

  // Equal versions have equal identifiers, build metadata included.
  friend bool operator==(const Version&, const Version&) = default;
};

// Precedence of the versioning rules: build metadata is ignored, a pre-release sorts before its release.
std::strong_ordering compare_precedence(const Version& a, const Version& b);

}  // namespace orvelle::platform
