/*
 * Checks GlobPattern: compile turns a pattern into a matcher or into a PatternError carrying a
 * byte position and a message, and matches tests a whole label. The cases pin the syntax down. '?'
 * is one UTF-8 character or one stray byte, and '*' spans any text including '/'. At most two
 * stars may stand in a row, and bracket classes take ranges and are negated by '!' or '^'.
 */
#include "platform/glob.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace orvelle::platform {
namespace {

struct MatchCase {
  std::string_view pattern;
  std::string_view label;
  bool matches;
};

TEST(GlobPattern, MatchesWholeLabelsCaseSensitively) {
  // '[]]' and '[!]]' take a ']' right after the opening as a literal, and '-' first or last in a
  // class is literal. The run of thirty a's against '*a*a*a*a*b' must come out false.
  const MatchCase cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "mains", false},
      {"main", "mai", false},
      {"main", "ma\xFFn", false},
      {"", "", true},
      {"", "a", false},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"?", "\xC3\xA9", true},  // one character of two bytes
      {"??", "\xC3\xA9", false},
      {"?", "\xFF", true},  // a stray byte is one character
      {"*", "", true},
      {"*", "a/b", true},
      {"a*b", "a/x/b", true},
      {"*.txt", ".txt", true},
      {".*", ".hidden", true},
      {"**", "x/y", true},
      {"a**b", "ab", true},
      {"a*b*c", "abxbc", true},
      {"a*b*c", "abxb", false},
      {"*a", "bbba", true},
      {"*a", "bbab", false},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"[abc]", "b", true},
      {"[a-c]", "d", false},
      {"[a-z]", "A", false},
      {"[!a-c]", "d", true},
      {"[^a-c]", "b", false},
      {"[!a]", "\xFF", false},
      {"[]]", "]", true},
      {"[!]]", "a", true},
      {"[a-]", "-", true},
      {"[-a]", "-", true},
      {"[/]", "/", true},
      {"[\xC3\xA9-\xC3\xAA]", "\xC3\xAA", true},
      {"win[0-9]", "win7", true},
      {"win[0-9]", "win", false},
  };
  for (const auto& c : cases) {
    auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.has_value()) << c.pattern;
    EXPECT_EQ(pattern->matches(c.label), c.matches) << '"' << c.pattern << "\" on \"" << c.label << '"';
    // text() gives back the pattern exactly as written.
    EXPECT_EQ(pattern->text(), c.pattern);
  }
}

struct ErrorCase {
  std::string_view pattern;
  std::size_t pos;
  std::string_view msg;
};

TEST(GlobPattern, ErrorsCarryPositionAndMessage) {
  // Positions are byte offsets: the '[' of an unterminated class, the third '*' of a run, the
  // first character of a bad range, and the first byte of a malformed or overlong UTF-8 sequence.
  // '[]' and '[!]' are unterminated because their ']' counts as a member.
  const ErrorCase cases[] = {
      {"[abc", 0, "unterminated character class"},
      {"ab[", 2, "unterminated character class"},
      {"[]", 0, "unterminated character class"},
      {"[!]", 0, "unterminated character class"},
      {"a***", 3, "more than two `*` in a row"},
      {"[bz-a]", 2, "character range ends before it starts"},
      {"a\xFF", 1, "invalid UTF-8 sequence"},
      {"[\xC3]", 1, "invalid UTF-8 sequence"},
      {"\xC0\x80", 0, "invalid UTF-8 sequence"},  // overlong
  };
  for (const auto& c : cases) {
    auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_FALSE(pattern.has_value()) << c.pattern;
    EXPECT_EQ(pattern.error(), (PatternError{c.pos, std::string{c.msg}})) << c.pattern;
  }
}

TEST(GlobPattern, ErrorDebugForm) {
  EXPECT_EQ(debug_string(GlobPattern::compile("a***").error()),
            "PatternError { pos: 3, msg: \"more than two `*` in a row\" }");
  // The debug form escapes quotes and backslashes inside the message, as the raw string shows.
  EXPECT_EQ(debug_string(PatternError{0, "say \"x\\y\""}), R"(PatternError { pos: 0, msg: "say \"x\\y\"" })");
}

}  // namespace
}  // namespace orvelle::platform
