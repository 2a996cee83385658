/*
 * Renders a ShellError in two ways by visiting the variant with one lambda per alternative,
 * gathered by Overload. debug_string gives the "Name { field: "value" }" form, with every field
 * quoted and escaped by quoted. error_text gives a sentence for the user, in which labels and
 * displays are quoted while paths and loader messages are written as they are.
 */
#include "shell/core/shell_error.hpp"

#include <cstdio>
#include <string_view>

namespace orvelle::shell {
namespace {

// Overload inherits from every lambda it is given and brings each operator() into scope, so
// std::visit chooses the lambda by the alternative's type.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

// A text as the debug form quotes it: in double quotes, with quotes, backslashes and control characters
// escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20U) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
          out += buffer;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string debug_string(const ShellError& e) {
  return std::visit(
      Overload{
          [](const error::NotMainThread&) { return std::string{"NotMainThread"}; },
          [](const error::DisplayUnavailable& v) {
            return "DisplayUnavailable { display: " + quoted(v.display) + " }";
          },
          [](const error::WebExtensionMissing& v) {
            return "WebExtensionMissing { path: " + quoted(v.path) + " }";
          },
          [](const error::DataAddress& v) { return "DataAddress { label: " + quoted(v.label) + " }"; },
          [](const error::DuplicateWindowLabel& v) {
            return "DuplicateWindowLabel { label: " + quoted(v.label) + " }";
          },
          [](const error::ParentWindowMissing& v) {
            return "ParentWindowMissing { label: " + quoted(v.label) + ", parent: " + quoted(v.parent) + " }";
          },
          [](const error::ProfileFolder& v) {
            return "ProfileFolder { path: " + quoted(v.path) + ", message: " + quoted(v.message) + " }";
          },
      },
      e);
}

std::string error_text(const ShellError& e) {
  return std::visit(
      Overload{
          [](const error::NotMainThread&) {
            return std::string{"the event loop must run on the main thread"};
          },
          [](const error::DisplayUnavailable& v) {
            return "cannot open the display " + quoted(v.display);
          },
          [](const error::WebExtensionMissing& v) {
            // Paths are written raw here, unlike labels and displays, so the user sees exactly the
            // path that was looked for.
            return "the web process extension of the shell is missing at " + v.path;
          },
          [](const error::DataAddress& v) {
            return "the address of window " + quoted(v.label) + " has the scheme \"data\", which is refused";
          },
          [](const error::DuplicateWindowLabel& v) {
            return "a window labelled " + quoted(v.label) + " already exists";
          },
          [](const error::ParentWindowMissing& v) {
            return "the parent " + quoted(v.parent) + " of window " + quoted(v.label) + " does not exist";
          },
          [](const error::ProfileFolder& v) {
            // The message comes from whatever failed to create the folder and follows the path
            // after a colon.
            return "cannot create the profile folder " + v.path + ": " + v.message;
          },
      },
      e);
}

}  // namespace orvelle::shell
