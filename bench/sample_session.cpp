// The default start: build_sample_session spawns the worker, builds the sample
// database, reads its catalog, runs the sample query and tears it all down again.
#include <benchmark/benchmark.h>

#include "session/session.h"

namespace {

void BM_BuildSampleSession(benchmark::State& state) {
  for (auto _ : state) {
    db_client::Session session = db_client::build_sample_session();
    if (!session.query_result) state.SkipWithError("sample query had no result");
    benchmark::DoNotOptimize(session);
    state.PauseTiming();  // dropping the session joins the worker; not part of start-up
    { auto gone = std::move(session); }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildSampleSession)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
