/*
 * Implements the argument readers in layers: field finds a non-null member of an object,
 * optional_of tests that member's type and converts it, and required turns an absent value into
 * the missing error. Each public reader combines these with its own type test and getter. Errors
 * are built only by missing and wrong_type, so readers of the same kind fail with the same
 * wording.
 */
#include "shell/core/groups/argument_readers.hpp"

#include <cmath>
#include <limits>

namespace orvelle::shell::call_args {
namespace {

// An absent value, meaning no field, a null field or arguments that are not an object, gives an
// empty optional, not an error; only a present value of the wrong type fails. Example: reading
// text "x" from {"x": 3} gives "the argument x must be a string".
template <class T, class Check, class Get>
Read<std::optional<T>> optional_of(const nlohmann::json& args, std::string_view name, std::string_view what,
                                   Check check, Get get) {
  const auto* value = field(args, name);
  if (!value) return std::optional<T>{};
  if (!check(*value)) return std::unexpected(wrong_type(name, what));
  return std::optional<T>{get(*value)};
}

// The and_then runs only on success, so a type error passes through unchanged and only an empty
// optional becomes missing(name).
template <class T>
Read<T> required(Read<std::optional<T>> read, std::string_view name) {
  return std::move(read) | and_then([name](std::optional<T> value) -> Read<T> {
           if (!value) return std::unexpected(missing(name));
           return std::move(*value);
         });
}

// Only integer JSON numbers pass: 1.0 is stored as a float, so whole_number rejects it, and
// 4294967296 fails the bound.
bool is_id(const nlohmann::json& v) {
  const auto number = whole_number(v);
  return number && *number <= std::numeric_limits<std::uint32_t>::max();
}

bool is_texts(const nlohmann::json& v) {
  if (!v.is_array()) return false;
  for (const auto& item : v) {
    if (!item.is_string()) return false;
  }
  return true;
}

}  // namespace

// The unsigned kind is tried first, then a signed value is checked for sign, so -1 gives nothing
// while 5 parsed as signed gives 5.
std::optional<std::uint64_t> whole_number(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

const nlohmann::json* field(const nlohmann::json& args, std::string_view name) {
  if (!args.is_object()) return nullptr;
  const auto found = args.find(name);
  if (found == args.end() || found->is_null()) return nullptr;
  return &*found;
}

std::string missing(std::string_view name) { return "the argument " + std::string{name} + " is missing"; }

std::string wrong_type(std::string_view name, std::string_view what) {
  return "the argument " + std::string{name} + " must be " + std::string{what};
}

Read<std::optional<std::string>> optional_text(const nlohmann::json& args, std::string_view name) {
  return optional_of<std::string>(
      args, name, "a string", [](const auto& v) { return v.is_string(); },
      [](const auto& v) { return v.template get<std::string>(); });
}

Read<std::string> text(const nlohmann::json& args, std::string_view name) {
  return required(optional_text(args, name), name);
}

Read<std::optional<bool>> optional_flag(const nlohmann::json& args, std::string_view name) {
  return optional_of<bool>(
      args, name, "true or false", [](const auto& v) { return v.is_boolean(); },
      [](const auto& v) { return v.template get<bool>(); });
}

Read<bool> flag(const nlohmann::json& args, std::string_view name) { return required(optional_flag(args, name), name); }

Read<std::uint32_t> number(const nlohmann::json& args, std::string_view name) {
  return required(
      optional_of<std::uint32_t>(args, name, "a whole number from 0 to 4294967295", is_id,
                                 [](const auto& v) { return static_cast<std::uint32_t>(*whole_number(v)); }),
      name);
}

Read<std::vector<std::string>> texts(const nlohmann::json& args, std::string_view name) {
  return required(
      optional_of<std::vector<std::string>>(args, name, "a list of strings", is_texts,
                                            [](const auto& v) { return v.template get<std::vector<std::string>>(); }),
      name);
}

Read<std::vector<std::string>> text_or_texts(const nlohmann::json& args, std::string_view name) {
  return required(
      optional_of<std::vector<std::string>>(
          args, name, "a string or a list of strings", [](const auto& v) { return v.is_string() || is_texts(v); },
          [](const auto& v) {
            // A single string becomes a one-element list, so callers handle both forms alike.
            return v.is_string() ? std::vector<std::string>{v.template get<std::string>()}
                                 : v.template get<std::vector<std::string>>();
          }),
      name);
}

// A missing field and a non-number both give the wrong-type error under `argument`, never the
// missing error. In the range check, -2147483648 passes while 2147483648.0 gives "out of range".
Read<double> coordinate(const nlohmann::json& object, std::string_view name, std::string_view argument) {
  const auto* value = field(object, name);
  if (!value || !value->is_number()) return std::unexpected(wrong_type(argument, "a number"));
  const double number = value->get<double>();
  if (!std::isfinite(number) || number < std::numeric_limits<std::int32_t>::min() ||
      number > std::numeric_limits<std::int32_t>::max()) {
    return std::unexpected("the argument " + std::string{argument} + " is out of range");
  }
  return number;
}

}  // namespace orvelle::shell::call_args
