// How long a web view's call whose arguments are read away from the UI thread takes from its arrival to its
// answer: alone, while another web view floods the worker with the costliest arguments there are, and, for
// comparison, with the flood in the same lane, as when one queue served every web view.
#include <benchmark/benchmark.h>
#include <glib.h>

#include <chrono>
#include <deque>
#include <string>

#include "context/app_context.hpp"
#include "shell/core/bridge/call_queue.hpp"
#include "shell/gtk/bridge/worker.hpp"

namespace orvelle::shell {
namespace {

const InvokeKey kKey = InvokeKey::from_bytes({1, 2, 3});
// The calls of ~8 MiB that flood the worker, each read in about a second on a busy machine.
constexpr int kFloodCalls = 3;
constexpr std::string_view kLocal = "trevane://localhost/index.html";

// {"rows":[0,0,...]} of about `bytes`: an array of zeros, which costs the most to read per byte.
std::string dense(std::size_t bytes) {
  std::string text = R"({"rows":[0)";
  while (text.size() + 4 < bytes) text += ",0";
  return text + "]}";
}

void call_round_trip(benchmark::State& state) {
  const bool flood = state.range(0) != 0;
  const bool sameLane = state.range(1) != 0;
  static const context::AppContext product = context::build_app_context(assets::AssetTable{});
  gtk::Worker worker;
  RequestRouter router{kKey, std::nullopt, &product.accessAuthority, {}};
  router.add_app_command("echo", [](const CheckedCall&) -> CommandResult { return nullptr; });
  CallQueue queue{router, [&](std::string_view lane, std::move_only_function<void()> work,
                              std::move_only_function<void()> then) {
    worker.run(lane, std::move(work), std::move(then));
  }};
  const std::string probe = dense(128 * 1024);
  const std::string heavy = dense(8 * 1024 * 1024);
  const std::string_view flooder = sameLane ? "probe" : "flooder";
  int floodLeft = 0;
  const auto submit = [&](std::string_view webview, const std::string& args, std::function<void()> answered) {
    queue.submit(PageMessage{kKey.text(), "echo", args, kLocal, true, {webview, webview}}, nullptr,
                 [answered = std::move(answered)](std::optional<CommandResult>) { answered(); });
  };
  for (auto _ : state) {
    if (flood) {
      floodLeft = kFloodCalls;
      for (int i = 0; i < kFloodCalls; ++i) submit(flooder, heavy, [&] { --floodLeft; });
    }
    bool answered = false;
    const auto start = std::chrono::steady_clock::now();
    auto end = start;
    submit("probe", probe, [&] {
      answered = true;
      end = std::chrono::steady_clock::now();
    });
    while (!answered) g_main_context_iteration(nullptr, TRUE);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    while (floodLeft > 0) g_main_context_iteration(nullptr, TRUE);
  }
}
// Each flood costs its reads, so the rounds are counted rather than timed.
BENCHMARK(call_round_trip)
    ->ArgNames({"flood", "same_lane"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvelle::shell
