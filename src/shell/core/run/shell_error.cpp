/*
 * Renders each ShellError alternative in two ways: debug_string gives a struct-like form with
 * quoted fields, and error_text gives a sentence for people. Both visit the variant with one
 * lambda per alternative, so a new alternative needs a lambda in each or the visit does not
 * compile.
 */
#include "shell/core/run/shell_error.hpp"

#include <string_view>

#include "platform/debug_text.hpp"

namespace orvelle::shell {
namespace {

using platform::debug_quoted;

// Overload inherits each lambda's call operator, so one object offers all of them to std::visit.
// Aggregate initialisation with class template argument deduction builds it from the lambdas.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace

std::string debug_string(const ShellError& e) {
  return std::visit(
      Overload{
          [](const error::NotMainThread&) { return std::string{"NotMainThread"}; },
          [](const error::DisplayUnavailable& v) {
            return "DisplayUnavailable { display: " + debug_quoted(v.display) + " }";
          },
          [](const error::WebEngineUnloadable& v) {
            return "WebEngineUnloadable { message: " + debug_quoted(v.message) + " }";
          },
          [](const error::WebEngineFileMissing& v) {
            return "WebEngineFileMissing { path: " + debug_quoted(v.path) + " }";
          },
          [](const error::WebExtensionMissing& v) {
            return "WebExtensionMissing { path: " + debug_quoted(v.path) + " }";
          },
          [](const error::DataAddress& v) { return "DataAddress { label: " + debug_quoted(v.label) + " }"; },
          [](const error::DuplicateWindowLabel& v) {
            return "DuplicateWindowLabel { label: " + debug_quoted(v.label) + " }";
          },
          [](const error::ParentWindowMissing& v) {
            return "ParentWindowMissing { label: " + debug_quoted(v.label) + ", parent: " + debug_quoted(v.parent) +
                   " }";
          },
          [](const error::ProfileFolder& v) {
            return "ProfileFolder { path: " + debug_quoted(v.path) + ", message: " + debug_quoted(v.message) + " }";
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
            // Only the display name is quoted here. Messages and paths below are inserted as they
            // stand, while labels and parents keep their quotes.
            return "cannot open the display " + debug_quoted(v.display);
          },
          [](const error::WebEngineUnloadable& v) { return "the web engine cannot be loaded: " + v.message; },
          [](const error::WebEngineFileMissing& v) { return "the web engine's file " + v.path + " is missing"; },
          [](const error::WebExtensionMissing& v) {
            return "the web process extension of the shell is missing at " + v.path;
          },
          [](const error::DataAddress& v) {
            // The refused scheme is fixed text; only the window's label comes from the error.
            return "the address of window " + debug_quoted(v.label) + " has the scheme \"data\", which is refused";
          },
          [](const error::DuplicateWindowLabel& v) {
            return "a window labelled " + debug_quoted(v.label) + " already exists";
          },
          [](const error::ParentWindowMissing& v) {
            return "the parent " + debug_quoted(v.parent) + " of window " + debug_quoted(v.label) + " does not exist";
          },
          [](const error::ProfileFolder& v) {
            return "cannot create the profile folder " + v.path + ": " + v.message;
          },
      },
      e);
}

}  // namespace orvelle::shell
