#pragma once

// The loader of the backend module, for the program file and programs started as it is. It links GTK, for
// the missing-engine dialog, and no WebKit library: the module brings the engine in.

#include <expected>

#include "shell/core/run/builder.hpp"
#include "shell/core/run/run.hpp"
#include "shell/gtk/loader/engine_pieces.hpp"

namespace orvelle::shell::gtk {

// Opens the backend module, which loads the engine's libraries, checks the engine's files and the
// extension, and runs the shell through the module. When a piece is missing it shows the missing-engine
// dialog where a display can be opened, then returns the piece's error. The module stays loaded until
// the process ends.
std::expected<void, ShellError> run_loaded(Builder&& builder, RunPlan&& plan, const EnginePieces& pieces);

}  // namespace orvelle::shell::gtk
