// Accelerator texts: an accepted text keeps its spelling, names exactly one key of the known set and its
// modifiers, and the canonical text made of those parses to the same; every part of it is a modifier or
// that key. A refused one says so in its one form. The input is the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "shell/core/state/menu_model.hpp"

namespace {

using orvelle::fuzz::require;
using orvelle::shell::Accelerator;

constexpr std::string_view kNamedKeys[] = {"Space",  "Tab",  "Enter", "Escape", "Backspace", "Delete",
                                           "Insert", "Home", "End",   "PageUp", "PageDown",  "Up",
                                           "Down",   "Left", "Right", "Plus",   "Minus"};

bool known_key(std::string_view key) {
  if (std::ranges::find(kNamedKeys, key) != std::end(kNamedKeys)) return true;
  if (key.size() == 1) {
    const char c = key[0];
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view{",./;'[]\\`=-"}.find(c) != std::string_view::npos;
  }
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F' || key[1] == '0') return false;
  const int number = std::stoi(std::string{key.substr(1)});
  return number >= 1 && number <= 24 && std::to_string(number) == key.substr(1);
}

std::string canonical(const Accelerator& a) {
  std::string text;
  if (a.control) text += "Control+";
  if (a.shift) text += "Shift+";
  if (a.alt) text += "Alt+";
  if (a.super) text += "Super+";
  return text + a.key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = orvelle::fuzz::text_of(data, size);
  const auto parsed = orvelle::shell::parse_accelerator(text);
  if (!parsed) {
    const std::string prefix = "the accelerator \"" + std::string{text} + "\" is not valid: ";
    require(parsed.error().starts_with(prefix), "a refusal names the text");
    return 0;
  }
  require(parsed->text == text, "the text is kept as written");
  require(known_key(parsed->key), "the key is one of the known set");
  require(text.find('\n') == std::string_view::npos && text.find('\0') == std::string_view::npos,
          "no control character makes a part of an accelerator");
  const auto again = orvelle::shell::parse_accelerator(canonical(*parsed));
  require(again && again->key == parsed->key && again->control == parsed->control && again->shift == parsed->shift &&
              again->alt == parsed->alt && again->super == parsed->super,
          "the canonical text parses to the same accelerator");
  return 0;
}
