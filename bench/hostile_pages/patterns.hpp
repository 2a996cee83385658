#pragma once

#include <span>
#include <string>
#include <string_view>

namespace orvelle::bench {

// How the benchmark takes part while a pattern runs.
enum class Drive {
  UntilDone,      // waits for the page's summary
  CloseMeanwhile, // asks the window to close shortly after the page has sent everything
  CancelDialogs,  // cancels each dialog the shell opens a few times, then asks the main window to close
                  // while the dialog is up
};

struct Pattern {
  std::string_view name;
  // The body of an async function that the page runs once the benchmark lets it go; what it returns is
  // its summary.
  std::string_view script;
  Drive drive = Drive::UntilDone;
  // Whether dialogs of the shell that come up meanwhile are cancelled, as a user who wants none would.
  bool cancelDialogs = false;
};

// The hostile patterns, one row of the table each.
std::span<const Pattern> patterns();

// The dashboard's page for a pattern: it posts "/ready" once loaded, waits for "/go", runs the pattern and
// posts its summary to "/done".
std::string page(const Pattern& pattern);
// The dashboard's page for the start-up runs: it posts "/ready" once loaded.
std::string startup_page();

}  // namespace orvelle::bench
