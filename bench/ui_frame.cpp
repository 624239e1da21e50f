// One frame of 5,000 recorded drawing commands (the mix a busy window draws: cell fills, rounded
// controls, text runs, lines, dots, clips) replayed by the painter back end into a 1280×800
// opaque surface, at device pixel ratio 1 and 2. Targets: under 2.5 ms at 1×, under 8 ms at 2×.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "busy_frame.h"
#include "painting.h"

namespace {

using namespace vorn_ui;

void PaintFrame(benchmark::State& state) {
  if (!bench_paint::fonts(state)) return;
  double dpr = static_cast<double>(state.range(0));
  RecordingScene full = frames::busy_frame();
  // VORN_BENCH_ONLY=text|shapes narrows the frame, to see where the time goes.
  RecordingScene frame;
  const char* only = std::getenv("VORN_BENCH_ONLY");
  for (const auto& c : full.commands()) {
    bool is_text = std::holds_alternative<cmd::Text>(c);
    bool clip = std::holds_alternative<cmd::PushClip>(c) || std::holds_alternative<cmd::PopClip>(c);
    if (only && std::string(only) == "text" && !is_text && !clip) continue;
    if (only && std::string(only) == "shapes" && is_text) continue;
    frame.apply(c);
  }
  auto surface = bench_paint::surface(state, dpr);
  if (!surface) return;
  double cpu0 = bench_paint::process_cpu_seconds();
  for (auto _ : state) surface->replay(frame);
  double cpu = bench_paint::process_cpu_seconds() - cpu0;
  state.counters["process_cpu_ms"] = 1e3 * cpu / static_cast<double>(state.iterations());
  bench_paint::snapshot(*surface, "busy_frame");
  state.counters["commands"] = static_cast<double>(frame.commands().size());
  state.counters["target_ms"] = dpr >= 2 ? 8.0 : 2.5;
}
BENCHMARK(PaintFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
