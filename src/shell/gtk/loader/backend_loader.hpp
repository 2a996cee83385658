#pragma once

// The loader of the backend module, for the program file and programs started as it is. It links neither
// GTK nor WebKit: the modules bring them in. The system loader searches every library that the program
// file links before the module's own for each of the engine's tens of thousands of symbols, so GTK's
// seventy-odd libraries linked there would make opening the engine take some 70% more work.

#include <expected>

#include "shell/core/run/builder.hpp"
#include "shell/core/run/run.hpp"
#include "shell/gtk/loader/engine_pieces.hpp"

namespace orvelle::shell::gtk {

// Opens the backend module, which loads the engine's libraries, checks the engine's files and the
// extension, and runs the shell through the module. When a piece is missing it opens the dialog's module
// and shows the missing-engine dialog where a display can be opened, then returns the piece's error. The
// modules stay loaded until the process ends.
std::expected<void, ShellError> run_loaded(Builder&& builder, RunPlan&& plan, const EnginePieces& pieces);

}  // namespace orvelle::shell::gtk
