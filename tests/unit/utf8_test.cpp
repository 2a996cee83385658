#include "shell/core/utf8.hpp"

#include <gtest/gtest.h>

namespace orvelle::shell {
namespace {

TEST(Utf8Lossy, EachMaximalIllFormedSubsequenceBecomesOneReplacement) {
  using namespace std::string_view_literals;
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

}  // namespace
}  // namespace orvelle::shell
