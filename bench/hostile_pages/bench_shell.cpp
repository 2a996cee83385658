// The shell exactly as the program file starts it, through the start routine and shell_main with the
// product's context, except that the dashboard's address is the one argument:
//   orvelle-bench-shell --dashboard=ADDRESS
// The hostile-page benchmark points it at its loopback stand-in of the dashboard.
#include <cstdio>
#include <string_view>

#include "main/entry.hpp"

int main(int argc, char** argv) {
  constexpr std::string_view kOption = "--dashboard=";
  const std::string_view argument = argc == 2 ? std::string_view{argv[1]} : std::string_view{};
  if (!argument.starts_with(kOption)) {
    std::fprintf(stderr, "usage: %s --dashboard=ADDRESS\n", argv[0]);
    return 2;
  }
  orvelle::context::ContextLiterals literals = orvelle::context::kProductLiterals;
  literals.dashboardAddress = argument.substr(kOption.size());
  orvelle::entry::StartupSeams seams;
  seams.literals = literals;
  return orvelle::entry::start_routine([&] { orvelle::entry::shell_main(seams); });
}
