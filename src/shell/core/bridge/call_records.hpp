#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/expected_ops.hpp"
#include "shell/core/bridge/protocol_names.hpp"

// The records of one call, one for each stage of its road: the page's message, the checked call that a
// command's handler gets, and the answer.
namespace orvelle::shell {

using platform::and_then;
using platform::transform;
using platform::transform_error;

// Who is calling: the window and the web view that hold the sending page.
struct Caller {
  std::string_view windowLabel;
  std::string_view webviewLabel;
};

// A message as the page's bridge sent it, with the address of the document that sent it as the web engine
// knows it, and the web view it came through.
struct PageMessage {
  std::string_view key;
  std::string_view command;
  // The arguments as JSON text.
  std::string_view arguments;
  std::string_view senderAddress;
  bool topFrame = false;
  Caller caller;
  // Whether `arguments` is the page's text, or empty for a text the extension left behind.
  bridge::ArgumentText argumentText = bridge::ArgumentText::Carried;
};

// A call that has passed the key, the access check and the reading of its arguments.
struct CheckedCall {
  // Within its group ("title" of "plugin:window|title"), or the whole text of an application command.
  std::string_view command;
  const nlohmann::json& args;
  Caller caller;
};

// The answer: the JSON value that resolves the page's promise, or the error text that rejects it.
using CommandResult = std::expected<nlohmann::json, std::string>;

}  // namespace orvelle::shell
