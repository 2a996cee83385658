#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orvelle::platform {

// Why a pattern text does not compile: `pos` is the byte offset in the pattern where the fault begins.
struct PatternError {
  std::size_t pos;
  std::string msg;

  friend bool operator==(const PatternError&, const PatternError&) = default;
};

// `PatternError { pos: 3, msg: "..." }`
std::string debug_string(const PatternError& error);

// A compiled glob pattern over UTF-8 labels. It matches when the whole label fits, compared
// case-sensitively, code point by code point:
//   `?`        one character
//   `*`, `**`  any run of characters, the empty run included (labels have no separators, so both mean
//              the same; three or more in a row are an error)
//   `[...]`    one character of the class: single characters and ranges `a-z`; `[!...]` or `[^...]`
//              negates; a `]` right after the opening (and its negation mark) and a `-` at either end
//              stand for themselves
// Every other character, "/" and a leading "." included, stands for itself.
class GlobPattern {
 public:
  static std::expected<GlobPattern, PatternError> compile(std::string_view text);

  bool matches(std::string_view label) const;
  const std::string& text() const noexcept { return text_; }

  // The compiled form follows from the text alone.
  friend bool operator==(const GlobPattern& a, const GlobPattern& b) { return a.text_ == b.text_; }

 private:
  struct Literal {
    char32_t ch;
  };
  struct AnyChar {};
  struct AnyRun {};
  struct CharRange {
    char32_t first;
    char32_t last;
  };
  struct CharClass {
    bool negated;
    std::vector<CharRange> ranges;
  };
  using Token = std::variant<Literal, AnyChar, AnyRun, CharClass>;

  GlobPattern(std::string text, std::vector<Token> tokens, bool literal_only)
      : text_(std::move(text)), tokens_(std::move(tokens)), literalOnly_(literal_only) {}

  static bool token_matches(const Token& token, char32_t ch);

  std::string text_;
  std::vector<Token> tokens_;
  // A pattern without wildcards or classes matches exactly its own text.
  bool literalOnly_;
};

}  // namespace orvelle::platform
