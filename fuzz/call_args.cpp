// The readers of a command's arguments, on any JSON value: each accepts exactly the values of its kind and
// range and gives them as they are, refuses everything else with its one text, and a coordinate it accepts
// converts to an int without overflow. The input is the arguments' JSON text; the readers read "a".
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "shell/core/groups/argument_readers.hpp"

namespace {

using nlohmann::json;
using orvelle::fuzz::require;
namespace call_args = orvelle::shell::call_args;

bool all_strings(const json& value) {
  return value.is_array() && std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_string(); });
}

// A read that accepts what `fits` says and otherwise refuses with the text for a value that is missing or
// one of the wrong kind.
template <class T>
void check(const call_args::Read<T>& read, const json* value, bool fits, std::string_view what,
           std::string_view reader) {
  if (!value) {
    require(!read && read.error() == call_args::missing("a"), reader);
  } else if (fits) {
    require(read.has_value(), reader);
  } else {
    require(!read && read.error() == call_args::wrong_type("a", what), reader);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const json args = json::parse(orvelle::fuzz::text_of(data, size), nullptr, false);
  if (args.is_discarded()) return 0;
  const json* value = call_args::field(args, "a");
  require(value == (args.is_object() && args.contains("a") && !args["a"].is_null() ? &args["a"] : nullptr),
          "a field is there unless it is null or the arguments are no object");

  const auto text = call_args::text(args, "a");
  check(text, value, value && value->is_string(), "a string", "text");
  if (text) require(*text == value->get<std::string>(), "text gives the string");
  const auto optionalText = call_args::optional_text(args, "a");
  require(optionalText.has_value() == (!value || value->is_string()), "optional text");

  const auto flag = call_args::flag(args, "a");
  check(flag, value, value && value->is_boolean(), "true or false", "flag");
  if (flag) require(*flag == value->get<bool>(), "flag gives the boolean");

  const bool isWhole =
      value && (value->is_number_unsigned() || (value->is_number_integer() && value->get<std::int64_t>() >= 0));
  if (value) {
    const auto whole = call_args::whole_number(*value);
    require(whole.has_value() == isWhole, "a whole number is an integer that is not negative");
    if (whole) require(json(*whole) == *value, "whole_number gives the number");
  }
  const auto number = call_args::number(args, "a");
  check(number, value, isWhole && value->get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max(),
        "a whole number from 0 to 4294967295", "number");
  if (number) require(json(*number) == *value, "number gives the number");

  const auto texts = call_args::texts(args, "a");
  check(texts, value, value && all_strings(*value), "a list of strings", "texts");
  if (texts) require(json(*texts) == *value, "texts gives the strings");
  const auto textOrTexts = call_args::text_or_texts(args, "a");
  check(textOrTexts, value, value && (value->is_string() || all_strings(*value)), "a string or a list of strings",
        "text_or_texts");

  const auto coordinate = call_args::coordinate(args, "a", "a");
  if (!value || !value->is_number()) {
    require(!coordinate && coordinate.error() == call_args::wrong_type("a", "a number"), "a coordinate is a number");
  } else if (coordinate) {
    require(*coordinate == value->get<double>(), "a coordinate is the number");
    // What the backend does with it; the sanitizers stop here on an overflow.
    volatile int held = static_cast<int>(*coordinate);
    (void)held;
  } else {
    const double far = value->get<double>();
    require(coordinate.error() == "the argument a is out of range", "a coordinate out of range says so");
    require(!std::isfinite(far) || far < std::numeric_limits<int>::min() || far > std::numeric_limits<int>::max(),
            "only a coordinate beyond an int is out of range");
  }
  return 0;
}
