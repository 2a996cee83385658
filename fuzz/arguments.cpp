// The reading of a call's argument text: it is accepted exactly when it is one JSON text nested at most
// the bound deep, as an independent reading by the JSON library's event parser finds, and then it reads as
// that value whole; otherwise it is refused with one of the three texts. The input is the argument text.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "shell/core/bridge/protocol_names.hpp"
#include "shell/core/bridge/request_router.hpp"

namespace {

using nlohmann::json;
using orvelle::fuzz::require;

// Counts how deep arrays and objects nest while the event parser reads a text.
struct Depth : nlohmann::json_sax<json> {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool open() {
    deepest = std::max(deepest, ++depth);
    return true;
  }
  bool close() {
    --depth;
    return true;
  }
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace bridge = orvelle::shell::bridge;
  const std::string_view text = orvelle::fuzz::text_of(data, size);
  const auto read = orvelle::shell::parse_arguments(text);
  const bool holdsNul = text.find('\0') != std::string_view::npos;
  Depth depth;
  // A JSON text holds no NUL byte anywhere.
  const bool isJson = !holdsNul && json::sax_parse(text, &depth);
  const bool fits = text.size() <= bridge::kMaxArgumentBytes;
  if (read) {
    require(fits && isJson && depth.deepest <= bridge::kMaxArgumentDepth, "only JSON within the bounds is read");
    require(json::parse(text) == *read, "the arguments read as the whole text");
    require(json::parse(read->dump()) == *read, "what is read can be written out again");
    return 0;
  }
  const std::string& error = read.error();
  if (error == "the arguments are larger than " + std::to_string(bridge::kMaxArgumentBytes) + " bytes") {
    require(!fits, "only a text over the size bound is too large");
  } else if (error == "the arguments are nested deeper than " + std::to_string(bridge::kMaxArgumentDepth) + " levels") {
    require(!isJson || depth.deepest > bridge::kMaxArgumentDepth, "only a text nested too deep is refused for it");
  } else {
    require(error == "the arguments are not JSON", "a refusal has one of the three texts");
    require(!isJson, "a JSON text within the bounds is read");
  }
  return 0;
}
