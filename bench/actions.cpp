// Decoding action payloads, and dispatching a document action against documents whose
// editor text has a short or a long typing history (the host first tries every action on a
// throwaway replica, so dispatch cost grows with the document).
#include "document/actions.h"

#include <benchmark/benchmark.h>

#include "document/doc.h"
#include "document/persisted_action.h"

namespace {

using namespace db_client;

void BM_DecodeRunQuery(benchmark::State& state) {
  const std::string payload = encode(DbClientOperation(DbClientOperation::RunQuery{
                                         Uuid::new_v4().to_string(),
                                         std::string(static_cast<size_t>(state.range(0)), 's')}))
                                  .payload;
  for (auto _ : state) benchmark::DoNotOptimize(decode_db_client_operation(payload));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * payload.size()));
}
BENCHMARK(BM_DecodeRunQuery)->Arg(64)->Arg(16384);

void BM_DecodeAddConnection(benchmark::State& state) {
  ConnectionProfile p = new_profile("Analytics · prod", EngineKind::PostgreSQL);
  p.database = "analytics";
  p.user = "reader";
  const std::string payload = encode(DbAction(add_connection_action(p))).payload;
  for (auto _ : state) benchmark::DoNotOptimize(decode_db_action(payload));
}
BENCHMARK(BM_DecodeAddConnection);

void BM_DispatchSaveQuery(benchmark::State& state) {
  vorn_ui::doc::Document doc;
  const auto text = ensure_editor_text(doc);
  for (int64_t i = 0; i < state.range(0); ++i) {
    (void)doc.splice_text(text, static_cast<size_t>(i), 0, "x");
    if (i % 50 == 49) doc.commit();
  }
  doc.commit();
  vorn_actions::ActionHost host(doc);
  const std::string id = Uuid::new_v4().to_string();
  int n = 0;
  for (auto _ : state) {
    dispatch_db_action(host, DbAction::SaveQuery{id, "q", "SELECT " + std::to_string(n++)});
  }
}
BENCHMARK(BM_DispatchSaveQuery)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
