/*
 * Compiles a glob pattern of literals, `?`, `*` or `**`, and bracket classes into one token per
 * element, then matches labels against those tokens character by character. compile decodes the
 * pattern strictly as UTF-8 and reports the byte position of the first problem. A pattern with no
 * wildcard or class is flagged literal-only and later matched by plain comparison. matches decodes
 * the label leniently, so each invalid byte becomes a marker that only `?` and `*` accept.
 */
#include "platform/glob.hpp"

#include <optional>
#include <utility>

#include "platform/debug_text.hpp"
#include "platform/utf8.hpp"

namespace orvelle::platform {
namespace {

// Stands for a byte of a label that starts no valid UTF-8 sequence: only `?` and `*` take it.
constexpr char32_t kInvalidByte = 0x110000;

struct Decoded {
  char32_t ch;
  std::size_t size;
};

std::optional<Decoded> strict_char(std::string_view text, std::size_t pos) {
  const Utf8Step step = decode_utf8(text, pos);
  if (!step.valid) return std::nullopt;
  return Decoded{step.ch, step.size};
}

// An invalid byte stands alone, so `?` takes one byte of an ill-formed sequence.
Decoded decode_label_char(std::string_view label, std::size_t pos) {
  return strict_char(label, pos).value_or(Decoded{kInvalidByte, 1});
}

}  // namespace

// Gives forms such as PatternError { pos: 3, msg: "more than two `*` in a row" }.
std::string debug_string(const PatternError& error) {
  return "PatternError { pos: " + std::to_string(error.pos) + ", msg: " + debug_quoted(error.msg) + " }";
}

std::expected<GlobPattern, PatternError> GlobPattern::compile(std::string_view text) {
  std::vector<Token> tokens;
  bool literal_only = true;
  std::size_t pos = 0;

  // An undecodable pattern byte becomes an error at that byte's position.
  const auto next_char = [&](std::size_t at) -> std::expected<Decoded, PatternError> {
    if (auto decoded = strict_char(text, at)) return *decoded;
    return std::unexpected(PatternError{at, "invalid UTF-8 sequence"});
  };

  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '*') {
      std::size_t run = 0;
      // `**` compiles to the same single AnyRun as `*`; a third star reports its own position, so
      // `a***` fails at pos 3.
      while (pos < text.size() && text[pos] == '*') {
        if (++run > 2) return std::unexpected(PatternError{pos, "more than two `*` in a row"});
        ++pos;
      }
      tokens.emplace_back(AnyRun{});
      literal_only = false;
      continue;
    }
    if (c == '?') {
      tokens.emplace_back(AnyChar{});
      literal_only = false;
      ++pos;
      continue;
    }
    if (c == '[') {
      const std::size_t open = pos++;
      CharClass cls{false, {}};
      if (pos < text.size() && (text[pos] == '!' || text[pos] == '^')) {
        cls.negated = true;
        ++pos;
      }
      bool first = true;
      bool closed = false;
      while (pos < text.size()) {
        // A `]` right after `[` or after the negation mark is a member, so `[]a]` holds `]` and
        // `a`.
        if (text[pos] == ']' && !first) {
          closed = true;
          ++pos;
          break;
        }
        first = false;
        const std::size_t start_pos = pos;
        auto start = next_char(pos);
        if (!start) return std::unexpected(start.error());
        pos += start->size;
        char32_t last = start->ch;
        // A `-` forms a range only when something other than `]` follows it, so `[a-]` holds `a`
        // and `-` as two members.
        if (pos + 1 < text.size() && text[pos] == '-' && text[pos + 1] != ']') {
          auto end = next_char(pos + 1);
          if (!end) return std::unexpected(end.error());
          if (end->ch < start->ch)
            return std::unexpected(PatternError{start_pos, "character range ends before it starts"});
          last = end->ch;
          pos += 1 + end->size;
        }
        cls.ranges.push_back(CharRange{start->ch, last});
      }
      // Reaching the end of the text without a closing `]` reports the position of the opening
      // `[`.
      if (!closed) return std::unexpected(PatternError{open, "unterminated character class"});
      tokens.emplace_back(std::move(cls));
      literal_only = false;
      continue;
    }
    auto decoded = next_char(pos);
    if (!decoded) return std::unexpected(decoded.error());
    tokens.emplace_back(Literal{decoded->ch});
    pos += decoded->size;
  }
  return GlobPattern{std::string{text}, std::move(tokens), literal_only};
}

bool GlobPattern::token_matches(const Token& token, char32_t ch) {
  if (const auto* literal = std::get_if<Literal>(&token)) return literal->ch == ch;
  if (std::holds_alternative<AnyChar>(token)) return true;
  if (const auto* cls = std::get_if<CharClass>(&token)) {
    // An invalid label byte never matches a class, not even a negated one.
    if (ch == kInvalidByte) return false;
    bool inside = false;
    for (const CharRange& range : cls->ranges) inside = inside || (ch >= range.first && ch <= range.last);
    // Negation flips the final answer, so `[!a-c]` accepts `d` and rejects `b`.
    return inside != cls->negated;
  }
  return false;
}

// Every token but AnyRun takes exactly one character, so a single backtrack point suffices: on a
// mismatch the latest AnyRun takes one more character and matching resumes after it.
bool GlobPattern::matches(std::string_view label) const {
  // Here the label's bytes must equal the pattern text exactly.
  if (literalOnly_) return label == text_;
  std::size_t t = 0;
  std::size_t at = 0;
  std::optional<std::size_t> resume_token;
  std::size_t resume_at = 0;
  while (true) {
    if (t < tokens_.size() && std::holds_alternative<AnyRun>(tokens_[t])) {
      // The resume point is the token after the run and the current label position; the run starts
      // out taking nothing.
      resume_token = ++t;
      resume_at = at;
      continue;
    }
    // Trailing AnyRun tokens were skipped above, so a pattern such as `a*` still matches `a` here.
    if (at == label.size()) return t == tokens_.size();
    const Decoded current = decode_label_char(label, at);
    if (t < tokens_.size() && token_matches(tokens_[t], current.ch)) {
      ++t;
      at += current.size;
      continue;
    }
    if (!resume_token) return false;
    // For example, pattern `*b` against label `ab`: the resume point is set to token 1 at 0, `a`
    // fails against `b`, resume_at moves to 1, and then `b` matches and ends both.
    resume_at += decode_label_char(label, resume_at).size;
    at = resume_at;
    t = *resume_token;
  }
}

}  // namespace orvelle::platform
