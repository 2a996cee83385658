#pragma once

// The missing-engine dialog, built into a module of its own that links GTK: the program file links
// neither GTK nor the engine, and opens this module only when a piece of the engine is missing.

#include <functional>
#include <string>
#include <string_view>

#include "shell/core/run/shell_error.hpp"

namespace orvelle::shell::gtk {

// Where a user of this desktop gets the engine: the shell is built against Debian 12's WebKitGTK 4.1,
// whose package brings the libraries, the helper processes and the injected bundle together, and whose
// page offers it for every architecture. The engine's own site offers source archives only.
inline constexpr const char* kEngineDownloadPage = "https://packages.debian.org/bookworm/libwebkit2gtk-4.1-0";

// Shows the modal dialog titled "Error" that says which piece is missing and offers the engine's download
// page, and returns once the user has closed it. Its button hands the page to `openOnDesktop` when there
// is one, to the desktop's default handler otherwise. Without a display it shows nothing.
void show_missing_engine_dialog(const ShellError& missing, std::string_view product,
                                const std::function<void(const std::string&)>& openOnDesktop);

using DialogEntry = decltype(&show_missing_engine_dialog);
// The name of the dialog module's pointer to show_missing_engine_dialog.
inline constexpr const char* kDialogEntrySymbol = "orvelle_missing_engine_dialog_entry";

}  // namespace orvelle::shell::gtk
