#include <benchmark/benchmark.h>

#include "assets/embedded_assets.hpp"
#include "assets/production_assets.hpp"
#include "shell/core/origin/own_origin.hpp"

namespace {

using orvelle::assets::EmbeddedAssets;
using orvelle::assets::production_asset_table;

// One hit: hash, probe, compare and a full decode of the placeholder page.
void BM_LookupPage(benchmark::State& state) {
  const EmbeddedAssets assets{production_asset_table()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(assets.lookup("/index.html"));
  }
}
BENCHMARK(BM_LookupPage);

// A miss stops at the key comparison.
void BM_LookupMiss(benchmark::State& state) {
  const EmbeddedAssets assets{production_asset_table()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(assets.lookup("/docs/guide"));
  }
}
BENCHMARK(BM_LookupMiss);

// The own origin's answer, from the address: first key hit, and the fourth after three misses.
void BM_AnswerRequest(benchmark::State& state, const char* address) {
  const EmbeddedAssets assets{production_asset_table()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(orvelle::shell::answer_own_origin(assets, address, "orvelle://localhost", {}));
  }
}
BENCHMARK_CAPTURE(BM_AnswerRequest, root, "orvelle://localhost/");
BENCHMARK_CAPTURE(BM_AnswerRequest, fallback, "orvelle://localhost/docs/guide?x=1#top");

}  // namespace
