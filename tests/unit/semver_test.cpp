/*
 * Checks that Version::parse reads semantic version text into major, minor and patch numbers plus
 * pre-release and build identifiers, and that to_string gives back the same text. It also checks
 * that bad text is refused with an error kind, the part being read and a byte position. Errors
 * render both a message and a debug form. compare_precedence orders versions and ignores build
 * identifiers, while == still compares them.
 */
#include "platform/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvelle::platform {
namespace {

using Ids = std::vector<std::string>;

TEST(Version, ParsesAndGivesItsTextBack) {
  struct Case {
    std::string_view text;
    Version expected;
  };
  // Each text must round-trip exactly. Hyphens inside identifiers are accepted, and so are build
  // identifiers with leading zeros and pre-release identifiers such as 01a that are not purely
  // numeric. The 64-bit case is the largest number accepted: one more overflows, as the refusal
  // cases show.
  const Case cases[] = {
      {"0.1.0", {0, 1, 0, {}, {}}},
      {"1.2.3-alpha.1+build.5", {1, 2, 3, Ids{"alpha", "1"}, Ids{"build", "5"}}},
      {"18446744073709551615.0.18446744073709551615", {18446744073709551615ULL, 0, 18446744073709551615ULL, {}, {}}},
      {"1.0.0-0.3.7", {1, 0, 0, Ids{"0", "3", "7"}, {}}},
      {"1.0.0-x-y-z.--", {1, 0, 0, Ids{"x-y-z", "--"}, {}}},
      {"1.0.0+001.0a", {1, 0, 0, {}, Ids{"001", "0a"}}},
      {"1.0.0-0a.01a", {1, 0, 0, Ids{"0a", "01a"}, {}}},
  };
  for (const auto& c : cases) {
    auto v = Version::parse(c.text);
    // The streamed message is only built when the assertion fails, so error() is read only when
    // parsing failed.
    ASSERT_TRUE(v.has_value()) << c.text << ": " << v.error().message();
    EXPECT_EQ(*v, c.expected) << c.text;
    // The text must come back byte for byte, so the leading zeros kept in build identifiers such
    // as 001 are never normalised away.
    EXPECT_EQ(v->to_string(), c.text);
  }
}

TEST(Version, RefusesWithKindPartAndPosition) {
  struct Case {
    std::string_view text;
    VersionErrorKind kind;
    VersionPart part;
    std::size_t position;
  };
  using K = VersionErrorKind;
  using P = VersionPart;
  // Positions are byte offsets. In "1.0,0" the minor number ends at 3, where a dot is expected, so
  // the comma is charged to the minor part. A missing part is reported at the end of the text,
  // which is 3 for "0.1". Leading zeros and overflow point at the first digit, which is 6 in
  // "1.0.0-01". An empty identifier is placed where it should start: in "1.0.0-a..b" that is 8,
  // just after the first dot of the pair.
  const Case cases[] = {
      {"", K::Empty, P::Major, 0},
      {"1", K::UnexpectedEnd, P::Minor, 1},
      {"1.", K::UnexpectedEnd, P::Minor, 2},
      {"0.1", K::UnexpectedEnd, P::Patch, 3},
      {"v1.0.0", K::UnexpectedCharacter, P::Major, 0},
      {"1.x.0", K::UnexpectedCharacter, P::Minor, 2},
      {"1.0,0", K::UnexpectedCharacter, P::Minor, 3},
      {"1.0.0 ", K::UnexpectedCharacter, P::Patch, 5},
      {"1.0.0.0", K::UnexpectedCharacter, P::Patch, 5},
      {"01.0.0", K::LeadingZero, P::Major, 0},
      {"1.0.00", K::LeadingZero, P::Patch, 4},
      {"1.0.0-01", K::LeadingZero, P::PreRelease, 6},
      {"18446744073709551616.0.0", K::Overflow, P::Major, 0},
      {"1.0.0-18446744073709551616", K::Overflow, P::PreRelease, 6},
      {"1.0.0-", K::EmptyIdentifier, P::PreRelease, 6},
      {"1.0.0-a..b", K::EmptyIdentifier, P::PreRelease, 8},
      {"1.0.0-a+", K::EmptyIdentifier, P::Build, 8},
      {"1.0.0-a_b", K::UnexpectedCharacter, P::PreRelease, 7},
      {"1.0.0+a+b", K::UnexpectedCharacter, P::Build, 7},
  };
  for (const auto& c : cases) {
    auto v = Version::parse(c.text);
    ASSERT_FALSE(v.has_value()) << c.text;
    EXPECT_EQ(v.error().kind, c.kind) << c.text;
    EXPECT_EQ(v.error().part, c.part) << c.text;
    EXPECT_EQ(v.error().position, c.position) << c.text;
  }
}

TEST(Version, ErrorMessagesSayWhatAndWhere) {
  EXPECT_EQ(Version::parse("0.1").error().message(), "the text ends at position 3 where the patch number should be");
  EXPECT_EQ(Version::parse("1.0.0-a_b").error().message(),
            "unexpected '_' at position 7 in the pre-release identifier");
  // A byte that is not printable is shown as two hex digits instead of being quoted.
  EXPECT_EQ(Version::parse("1.0.\x01").error().message(), "unexpected byte 0x01 at position 4 in the patch number");
  EXPECT_EQ(Version::parse("01.0.0").error().message(), "leading zero in the major number at position 0");
  EXPECT_EQ(debug_string(Version::parse("0.1").error()),
            "VersionError(\"the text ends at position 3 where the patch number should be\")");
  // debug_string escapes the quote inside the message, so it appears as a backslash and a quote
  // within the outer quotes.
  EXPECT_EQ(debug_string(Version::parse("1.0.\"").error()),
            "VersionError(\"unexpected '\\\"' at position 4 in the patch number\")");
}

TEST(Version, PrecedenceFollowsTheVersioningRules) {
  // Each neighbouring pair must compare less one way and greater the other. Numeric identifiers
  // compare as numbers, so beta.2 comes before beta.11. A numeric identifier ranks below an
  // alphanumeric one, so alpha.1 comes before alpha.beta. A shorter list with the same start comes
  // first, and a pre-release ranks below its release.
  const std::string_view ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                                        "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1",
                                        "1.1.0", "2.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const Version lower = *Version::parse(ascending[i]);
    const Version higher = *Version::parse(ascending[i + 1]);
    EXPECT_EQ(compare_precedence(lower, higher), std::strong_ordering::less) << ascending[i];
    EXPECT_EQ(compare_precedence(higher, lower), std::strong_ordering::greater) << ascending[i];
  }
  // Precedence ignores build identifiers but == does not, so these two are equal in order yet
  // unequal as values.
  const Version a = *Version::parse("1.0.0+a");
  const Version b = *Version::parse("1.0.0+b");
  EXPECT_EQ(compare_precedence(a, b), std::strong_ordering::equal);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace orvelle::platform
