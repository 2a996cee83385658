#pragma once

#include <cstdint>
#include <string_view>

#include "shell/core/bridge/call_limits.hpp"

// The names that the start-up script, the web process extension and the backend share.
namespace orvelle::shell::bridge {

// The start-up script reaches the web process extension through two native functions that the extension
// hands it as arguments, and that no global object ever holds: post(key, command, argumentsJson, resolve,
// reject) sends one call, and subscribe(dispatch) takes the function that fetches and delivers the data of
// a channel.

// The object that page scripts use.
inline constexpr std::string_view kBridgeObject = "__SHELL_BRIDGE__";
// The attribute that marks the elements that move the window.
inline constexpr std::string_view kDragRegionAttribute = "data-shell-drag-region";

// One call, extension to backend: (key, command, the bytes of the arguments' JSON text, address of the
// sending document, whether that document is the top-level one, what became of the arguments: an
// ArgumentText). The arguments travel as bytes, so their text is taken whole, never cut at a NUL.
inline constexpr std::string_view kInvokeMessage = "orvelle.invoke";
inline constexpr std::string_view kInvokeSignature = "(ssaysby)";
// The arguments' text is carried, or left behind in the web process (the bytes are empty): larger than the
// command's limit, or not a text that UTF-8 can carry (a lone surrogate). The backend answers for the arguments
// left behind after the access check, as it would for the text.
enum class ArgumentText : std::uint8_t { Carried = 0, TooLarge = 1, Unreadable = 2 };
// The answer, backend to extension: a JSON text that resolves the page's promise, or an error text that
// rejects it. Each carries one string.
inline constexpr std::string_view kResolveReply = "orvelle.resolve";
inline constexpr std::string_view kRejectReply = "orvelle.reject";
// The answer to a message that the backend drops (a wrong key, a sub-frame), which carries nothing: the page's
// promise stays pending. Every other failure rejects it.
inline constexpr std::string_view kDropReply = "orvelle.drop";

// Backend to extension: data waits for the page under a channel, whose number (a uint32) is all it carries.
inline constexpr std::string_view kChannelMessage = "orvelle.channel";
// The page fetches it with context::kChannelFetchCommand.

}  // namespace orvelle::shell::bridge
