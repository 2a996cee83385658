/*
 * Times resolve_access for single command calls against one authority built from the permission
 * groups and a grant table that gives each grant the same pattern for "main", and separately times
 * building that authority. The captured cases vary the command (two plugin commands, the channel
 * fetch command, an app command) and whether the page is local or remote.
 */
#include <benchmark/benchmark.h>

#include "context/access_authority.hpp"
#include "context/permission_groups.hpp"

namespace orvelle::context {
namespace {

const AccessAuthority& authority() {
  // A function-local static, built on first use and shared by every resolve case, so construction
  // stays out of their timed loops.
  static const AccessAuthority built{build_permission_groups(),
                                     build_grant_table(same_pattern_for_each_grant("main"))};
  return built;
}

// The shell checks every command request, so each of these is the cost added to one request.
void resolve(benchmark::State& state, CommandCall call) {
  const AccessAuthority& checker = authority();
  for (auto _ : state) benchmark::DoNotOptimize(resolve_access(checker, call));
}

BENCHMARK_CAPTURE(resolve, granted_local, CommandCall{"plugin:window|title", "main", "main", LocalPage{}});
BENCHMARK_CAPTURE(resolve, refused_remote,
                  CommandCall{"plugin:window|title", "main", "main", RemotePage{"https://dashboard.example/"}});
BENCHMARK_CAPTURE(resolve, ungranted_local, CommandCall{"plugin:window|set_title", "main", "main", LocalPage{}});
BENCHMARK_CAPTURE(resolve, channel_fetch_remote,
                  CommandCall{kChannelFetchCommand, "main", "main", RemotePage{"https://dashboard.example/"}});
BENCHMARK_CAPTURE(resolve, app_command_local, CommandCall{"greet", "main", "main", LocalPage{}});

void build_authority(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        AccessAuthority{build_permission_groups(), build_grant_table(same_pattern_for_each_grant("main"))});
}
BENCHMARK(build_authority);

}  // namespace
}  // namespace orvelle::context
