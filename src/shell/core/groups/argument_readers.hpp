#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/expected_ops.hpp"

// Readers of a command's arguments (a JSON object), each with the one error text of its failure.
namespace orvelle::shell::call_args {

using platform::all;
using platform::and_then;
using platform::spread;
using platform::transform;

template <class T>
using Read = std::expected<T, std::string>;

// The field, or nullptr when the arguments are not an object or lack it. A field that is null counts as
// absent.
const nlohmann::json* field(const nlohmann::json& args, std::string_view name);

std::string missing(std::string_view name);
std::string wrong_type(std::string_view name, std::string_view what);

Read<std::string> text(const nlohmann::json& args, std::string_view name);
Read<std::optional<std::string>> optional_text(const nlohmann::json& args, std::string_view name);
Read<bool> flag(const nlohmann::json& args, std::string_view name);
Read<std::optional<bool>> optional_flag(const nlohmann::json& args, std::string_view name);
// A whole number that is not negative, as a JSON value may hold it.
std::optional<std::uint64_t> whole_number(const nlohmann::json& value);
// A whole number from 0 to 2^32 - 1, such as a resource id.
Read<std::uint32_t> number(const nlohmann::json& args, std::string_view name);
Read<std::vector<std::string>> texts(const nlohmann::json& args, std::string_view name);
// One text or a list of texts.
Read<std::vector<std::string>> text_or_texts(const nlohmann::json& args, std::string_view name);
// A position on the screen or in a window: a finite number from -2^31 to 2^31 - 1, so that the backend can
// hold it as an int. The errors name it `argument` ("the argument x must be a number", "the argument at.x is
// out of range").
Read<double> coordinate(const nlohmann::json& object, std::string_view name, std::string_view argument);

}  // namespace orvelle::shell::call_args
