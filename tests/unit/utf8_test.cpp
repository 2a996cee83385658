/*
 * Checks the UTF-8 decoding helpers. decode_utf8 reads one step at a byte position: for a whole,
 * valid sequence it gives the code point and its length, and otherwise it marks the step invalid
 * with the number of ill-formed bytes to skip. The expected output of utf8_lossy matches replacing
 * each invalid step with one U+FFFD.
 */
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

namespace orvelle::platform {
namespace {

TEST(Utf8Lossy, EachMaximalIllFormedSubsequenceBecomesOneReplacement) {
  using namespace std::string_view_literals;
  // Valid text, an embedded NUL and an existing U+FFFD pass through unchanged. A truncated
  // sequence collapses into one replacement, while bytes that cannot continue their prefix each
  // get a replacement of their own.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain ascii", "plain ascii"},
      {"\0nul"sv, "\0nul"sv},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xFF", "\uFFFD"},
      {"a\x80" "b", "a\uFFFD" "b"},
      {"\xC3", "\uFFFD"},
      {"\xE2\x82", "\uFFFD"},
      {"\xE2\x82" "x", "\uFFFD" "x"},
      {"\xF0\x9F\x98", "\uFFFD"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},
      {"\xE0\x80\xAF", "\uFFFD\uFFFD\uFFFD"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xF5\x80", "\uFFFD\uFFFD"},
      {"\xE2\x82\xC3\xA9", "\uFFFD\xC3\xA9"},
      {"\xEF\xBF\xBD", "\uFFFD"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(utf8_lossy(bytes), text);
  }
}

// size is how far the caller advances. A cut-off sequence consumes its whole valid prefix, whereas
// a lead byte whose next byte is already out of range consumes only itself, so the following bytes
// are read again. ch is checked only for valid steps.
TEST(DecodeUtf8, TakesAWholeSequenceOrTheMaximalIllFormedSubsequence) {
  struct Case {
    std::string_view text;
    std::size_t pos;
    Utf8Step step;
  };
  const Case cases[] = {
      {"a", 0, {U'a', 1, true}},
      {"x\xC3\xA9", 1, {U'\u00E9', 2, true}},
      {"\xE2\x82\xAC", 0, {U'\u20AC', 3, true}},
      {"\xF0\x9F\x98\x80", 0, {U'\U0001F600', 4, true}},
      {"\xF4\x8F\xBF\xBF", 0, {U'\U0010FFFF', 4, true}},
      {"\x80", 0, {0, 1, false}},
      {"\xC0\xAF", 0, {0, 1, false}},
      {"\xE2\x82", 0, {0, 2, false}},
      {"\xE2\x82x", 0, {0, 2, false}},
      {"\xED\xA0\x80", 0, {0, 1, false}},
      {"\xF0\x9F\x98", 0, {0, 3, false}},
      {"\xF4\x90\x80\x80", 0, {0, 1, false}},
  };
  for (const auto& c : cases) {
    const Utf8Step got = decode_utf8(c.text, c.pos);
    EXPECT_EQ(got.valid, c.step.valid) << c.text;
    EXPECT_EQ(got.size, c.step.size) << c.text;
    if (c.step.valid) {
      EXPECT_EQ(got.ch, c.step.ch) << c.text;
    }
  }
}

}  // namespace
}  // namespace orvelle::platform
