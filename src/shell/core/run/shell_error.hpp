#pragma once

#include <string>
#include <variant>

namespace orvelle::shell {

// The failures of the shell itself. Each has a debug form ("VariantName { field: "value" }", returned out
// of run and written by the entry) and a text (the message a user reads after "Failed to setup app: ").
namespace error {
// The event loop was asked to run on a thread other than the main one.
struct NotMainThread {};
// The window system cannot be reached; `display` is the display the toolkit was pointed at.
struct DisplayUnavailable {
  std::string display;
};
// The web engine's libraries, or the shell's backend that needs them, cannot be loaded; `message` is the
// system loader's, which names the file.
struct WebEngineUnloadable {
  std::string message;
};
// A file that the web engine runs or loads on its own: a helper process, or the bundle through which its
// web processes load extensions.
struct WebEngineFileMissing {
  std::string path;
};
// The shell's web process extension, without which no page can reach the command bridge.
struct WebExtensionMissing {
  std::string path;
};
// A window address with the scheme "data".
struct DataAddress {
  std::string label;
};
// Two windows of the list share one label.
struct DuplicateWindowLabel {
  std::string label;
};
// A window names a parent that was not created before it.
struct ParentWindowMissing {
  std::string label;
  std::string parent;
};
// A folder of the web view's profile cannot be created.
struct ProfileFolder {
  std::string path;
  std::string message;
};
}  // namespace error

using ShellError = std::variant<error::NotMainThread, error::DisplayUnavailable, error::WebEngineUnloadable,
                                error::WebEngineFileMissing, error::WebExtensionMissing, error::DataAddress,
                                error::DuplicateWindowLabel, error::ParentWindowMissing, error::ProfileFolder>;

std::string debug_string(const ShellError& e);
std::string error_text(const ShellError& e);

}  // namespace orvelle::shell
