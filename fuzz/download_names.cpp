// The name proposed for a download, from whatever name a page or a server suggests: short enough, valid
// UTF-8, without what could lead out of the folder, hide the file or disguise its name, a fixed point of
// its own rule, and with room for the temporary name beside it. The input is the suggested name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/utf8.hpp"
#include "shell/core/policy/download_names.hpp"

namespace {

using namespace orvelle::shell::policy;

void require(bool holds) {
  if (!holds) std::abort();
}

// Separators, controls, and the invisible and direction characters that make a name read otherwise.
bool disguising(char32_t c) {
  return c == '/' || c == '\\' || c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x00AD || c == 0x061C ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
         c == 0xFEFF;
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
  const std::string_view suggested{reinterpret_cast<const char*>(data), size};
  const std::string name = safe_file_name(suggested);

  require(!name.empty() && name != "." && name != "..");
  require(name.size() <= kMaxProposedNameBytes);
  require(name.front() != '.' && name.front() != ' ' && name.back() != ' ');
  for (std::size_t at = 0; at < name.size();) {
    const auto step = orvelle::platform::decode_utf8(name, at);
    require(step.valid && !disguising(step.ch));
    at += step.size;
  }
  require(safe_file_name(name) == name);
  // A name with nothing to mend is proposed as it was suggested.
  if (!suggested.empty() && suggested.size() <= kMaxProposedNameBytes && plain(suggested)) require(name == suggested);

  const std::string temporary = temporary_name(name, "a1b2c3");
  require(temporary == name + ".a1b2c3.part");
  require(temporary.size() <= 255);
  return 0;
}
