#pragma once

// The backend's one entry: the module exports it by name to the loader, and programs that link the backend
// call it directly. No WebKit type: the loader includes this.

#include <expected>

#include "shell/core/run/builder.hpp"
#include "shell/core/run/run.hpp"
#include "shell/gtk/loader/engine_pieces.hpp"

namespace orvelle::shell::gtk {

// Runs the shell on GTK and WebKitGTK with the web process extension from the pieces' folder: opens the
// display (its error when it cannot) and runs the event loop as run_plan describes.
std::expected<void, ShellError> run_app(Builder&& builder, RunPlan&& plan, const EnginePieces& pieces);

using BackendEntry = decltype(&run_app);
// The name of the module's pointer to run_app.
inline constexpr const char* kBackendEntrySymbol = "orvelle_gtk_backend_entry";

}  // namespace orvelle::shell::gtk
