#include <benchmark/benchmark.h>

#include "context/app_context.hpp"

namespace {

// One whole context creation from the program's literals, and its release.
void BM_BuildAppContext(benchmark::State& state) {
  const orvelle::assets::AssetTable table{};
  for (auto _ : state) {
    orvelle::context::AppContext context = orvelle::context::build_app_context(table);
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(BM_BuildAppContext);

}  // namespace
