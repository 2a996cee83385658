// Glob patterns, checked against a reference written from the pattern grammar alone: the reference reads
// the pattern into elements and matches by dynamic programming over the label's characters. The input is
// a pattern and a label separated by the first newline.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/glob.hpp"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

// A byte that starts no valid UTF-8 sequence; only `?` and `*` take it.
constexpr char32_t kStray = 0xFFFFFFFF;

struct Char {
  char32_t value;
  std::size_t size;
};

// Strict UTF-8: the shortest form, no surrogates, nothing above U+10FFFF.
std::optional<Char> decode(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(text[i])); };
  const char32_t lead = byte(at);
  std::size_t size = 1;
  if (lead >= 0xF0 && lead < 0xF8) size = 4;
  else if (lead >= 0xE0 && lead < 0xF0) size = 3;
  else if (lead >= 0xC0 && lead < 0xE0) size = 2;
  else if (lead >= 0x80) return std::nullopt;
  if (size == 1) return Char{lead, 1};
  if (at + size > text.size()) return std::nullopt;
  char32_t value = lead & (0x7FU >> size);
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(at + i) & 0xC0U) != 0x80U) return std::nullopt;
    value = (value << 6) | (byte(at + i) & 0x3FU);
  }
  constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kShortest[size] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return Char{value, size};
}

struct Element {
  enum Kind { Literal, One, Run, Class } kind = Literal;
  char32_t ch = 0;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges = {};

  bool takes(char32_t c) const {
    switch (kind) {
      case Literal: return c == ch;
      case One: return true;
      case Run: return true;
      case Class: {
        if (c == kStray) return false;
        bool inside = false;
        for (const auto& [first, last] : ranges) inside = inside || (first <= c && c <= last);
        return inside != negated;
      }
    }
    return false;
  }
};

std::optional<std::vector<Element>> read_pattern(std::string_view p) {
  std::vector<Element> out;
  std::size_t i = 0;
  while (i < p.size()) {
    if (p[i] == '*') {
      std::size_t stars = 0;
      while (i < p.size() && p[i] == '*') ++stars, ++i;
      if (stars > 2) return std::nullopt;
      out.push_back({Element::Run});
    } else if (p[i] == '?') {
      out.push_back({Element::One});
      ++i;
    } else if (p[i] == '[') {
      Element cls{Element::Class};
      ++i;
      if (i < p.size() && (p[i] == '!' || p[i] == '^')) cls.negated = true, ++i;
      bool closed = false;
      for (bool first = true; i < p.size(); first = false) {
        if (p[i] == ']' && !first) {
          closed = true;
          ++i;
          break;
        }
        const auto low = decode(p, i);
        if (!low) return std::nullopt;
        i += low->size;
        char32_t high = low->value;
        // A '-' between two characters makes a range; before the closing ']' it stands for itself.
        if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
          const auto end = decode(p, i + 1);
          if (!end || end->value < low->value) return std::nullopt;
          high = end->value;
          i += 1 + end->size;
        }
        cls.ranges.emplace_back(low->value, high);
      }
      if (!closed) return std::nullopt;
      out.push_back(std::move(cls));
    } else {
      const auto c = decode(p, i);
      if (!c) return std::nullopt;
      out.push_back({Element::Literal, c->value});
      i += c->size;
    }
  }
  return out;
}

std::vector<char32_t> read_label(std::string_view label) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < label.size();) {
    const Char c = decode(label, i).value_or(Char{kStray, 1});
    out.push_back(c.value);
    i += c.size;
  }
  return out;
}

// fits[j]: the elements so far match the first j characters.
bool reference_matches(const std::vector<Element>& pattern, const std::vector<char32_t>& label) {
  std::vector<bool> fits(label.size() + 1, false);
  fits[0] = true;
  for (const Element& e : pattern) {
    std::vector<bool> next(label.size() + 1, false);
    for (std::size_t j = 0; j <= label.size(); ++j) {
      if (e.kind == Element::Run) {
        next[j] = fits[j] || (j > 0 && next[j - 1]);
      } else {
        next[j] = j > 0 && fits[j - 1] && e.takes(label[j - 1]);
      }
    }
    fits = std::move(next);
  }
  return fits[label.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reference costs pattern length times label length.
  if (size > 2048) return 0;
  const std::string_view input{reinterpret_cast<const char*>(data), size};
  const std::size_t newline = input.find('\n');
  const std::string_view pattern_text = input.substr(0, newline);
  const std::string_view label = newline == std::string_view::npos ? std::string_view{} : input.substr(newline + 1);

  const auto pattern = orvelle::platform::GlobPattern::compile(pattern_text);
  const auto reference = read_pattern(pattern_text);
  require(pattern.has_value() == reference.has_value());
  if (!pattern) {
    require(pattern.error().pos < pattern_text.size());
    return 0;
  }
  require(pattern->text() == pattern_text);
  require(pattern->matches(label) == reference_matches(*reference, read_label(label)));
  // A pattern always matches its own text when it has no wildcards or classes.
  if (pattern_text.find_first_of("*?[") == std::string_view::npos) require(pattern->matches(pattern_text));
  return 0;
}
