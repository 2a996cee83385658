// The name proposed for a download, from whatever name a page or a server suggests: short enough, valid
// UTF-8, without what could lead out of the folder, hide the file or disguise its name, a fixed point of
// its own rule, and with room for the temporary name beside it. Which characters it replaces is checked
// against ICU's reading of Unicode, not against the generated table. The input is the suggested name.
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "shell/core/policy/download_names.hpp"

namespace {

using namespace orvelle::shell::policy;
using orvelle::fuzz::require;

bool is_separator(UChar32 c) { return c == '/' || c == '\\'; }

// Whether a proposed name must not keep `c`: a separator; a control, format character or line or paragraph
// separator; a default-ignorable code point; what the confusables take for a separator alone, but a
// letter; what holds a separator once decomposed for compatibility.
bool disguising(UChar32 c) {
  static USpoofChecker* const checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* opened = uspoof_open(&status);
    require(U_SUCCESS(status), "the confusables open");
    return opened;
  }();
  static const icu::Normalizer2* const decomposing = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    require(U_SUCCESS(status), "the compatibility decomposition opens");
    return nfkd;
  }();
  if (is_separator(c)) return true;
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return true;
    default:
      break;
  }
  if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return true;
  const icu::UnicodeString text{c};
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString decomposed = decomposing->normalize(text, status);
  require(U_SUCCESS(status), "a character decomposes");
  if (decomposed.indexOf(char16_t{'/'}) >= 0 || decomposed.indexOf(char16_t{'\\'}) >= 0) return true;
  UChar skeleton[32];
  status = U_ZERO_ERROR;
  const int32_t size = uspoof_getSkeleton(checker, 0, text.getBuffer(), text.length(), skeleton, 32, &status);
  return U_SUCCESS(status) && size == 1 && is_separator(skeleton[0]) && !u_isalpha(c);
}

bool plain(std::string_view text) {
  for (const char c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter && c != '_' && c != '-') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view suggested = orvelle::fuzz::text_of(data, size);
  const std::string name = safe_file_name(suggested);

  require(!name.empty() && name != "." && name != "..", "never empty, \".\" or \"..\"");
  require(name.size() <= kMaxProposedNameBytes, "short enough");
  require(name.front() != '.' && name.front() != ' ' && name.back() != ' ',
          "no leading dot or space, no trailing space");
  require(name.front() != '-', "no leading \"-\"");
  for (std::size_t at = 0; at < name.size();) {
    const auto step = orvelle::platform::decode_utf8(name, at);
    require(step.valid, "valid UTF-8");
    require(!disguising(static_cast<UChar32>(step.ch)), "no disguising character kept");
    at += step.size;
  }
  require(safe_file_name(name) == name, "a fixed point");
  // A name with nothing to mend is proposed as it was suggested.
  if (!suggested.empty() && suggested.size() <= kMaxProposedNameBytes && plain(suggested) && suggested.front() != '-') {
    require(name == suggested, "a plain name stays");
  }
  // Each character of the suggestion is replaced exactly when the oracle says it disguises.
  for (std::size_t at = 0; at < suggested.size();) {
    const auto step = orvelle::platform::decode_utf8(suggested, at);
    if (step.valid) {
      const std::string alone = "x" + std::string{suggested.substr(at, step.size)} + "x";
      require(safe_file_name(alone) == (disguising(static_cast<UChar32>(step.ch)) ? "x_x" : alone),
              "replaced exactly when the oracle says so");
    }
    at += step.size;
  }

  const std::string temporary = temporary_name(name, "a1b2c3");
  require(temporary == name + ".a1b2c3.part", "the temporary name is the name and a suffix");
  require(temporary.size() <= 255, "the temporary name fits a file system");
  return 0;
}
