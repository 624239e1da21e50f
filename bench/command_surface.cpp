// The command surface at the scale of a large catalog: 1,000 tables of 10 columns each (11,000+
// search entries). Measures a full search refresh (fingerprint, resources and entries, publication)
// and the per-frame check of an unchanged frame (fingerprint built and compared, nothing
// published).
#include <benchmark/benchmark.h>

#include <string>

#include "views/search_refresh.h"

namespace {

using namespace db_client;

// Builds a single connected PostgreSQL profile whose catalog is one schema of 1,000 tables named
// table_0 to table_999, each with column_0 to column_9, so every benchmark below starts from the
// same large search surface.
void fill(Session& s) {
  ConnectionProfile p = new_profile("Warehouse", EngineKind::PostgreSQL);
  p.database = "warehouse";
  p.connected = true;
  s.connections.push_back(p);
  s.active = 0;
  s.connected = true;
  CatalogSchema schema{"public", {}};
  for (int t = 0; t < 1000; ++t) {
    CatalogTable table;
    table.name = "table_" + std::to_string(t);
    for (int c = 0; c < 10; ++c) {
      ColumnInfo col;
      col.name = "column_" + std::to_string(c);
      // An odd c gives "integer" and an even c gives "character varying(64)", so each table has
      // five columns of each type.
      col.data_type = c % 2 ? "integer" : "character varying(64)";
      table.columns.push_back(std::move(col));
    }
    schema.tables.push_back(std::move(table));
  }
  s.catalog.push_back(std::move(schema));
}

// Times a complete refresh: because every pass sees different heads, the fingerprint never matches
// and the entries are rebuilt and published each time.
void BM_SearchRefreshLargeCatalog(benchmark::State& state) {
  Session session;
  fill(session);
  std::vector<SavedQuery> saved;
  SurfaceInputs in{session, saved, true};
  SearchState search;
  uint64_t heads = 0;
  for (auto _ : state) {
    // New heads each time, so every refresh republishes.
    auto error = refresh_search(search, in, std::to_string(++heads));
    // refresh_search returns an optional error message, and the benchmark stops on the first
    // failure.
    if (error) state.SkipWithError(error->c_str());
  }
  // Reports the document count of the catalog published by the last pass, the figure behind the
  // 11,000+ entries.
  state.counters["entries"] = static_cast<double>(search.catalog->stats().documents);
}
BENCHMARK(BM_SearchRefreshLargeCatalog)->Unit(benchmark::kMillisecond);

void BM_UnchangedFrameCheck(benchmark::State& state) {
  Session session;
  fill(session);
  std::vector<SavedQuery> saved;
  SurfaceInputs in{session, saved, true};
  SearchState search;
  // A first refresh with "heads" publishes once, so that every pass of the loop finds an unchanged
  // fingerprint.
  refresh_search(search, in, "heads");
  const uint64_t generation = search.catalog->generation();
  for (auto _ : state) benchmark::DoNotOptimize(refresh_search(search, in, "heads"));
  // If the generation moved, some pass republished even though the inputs were identical, and the
  // timing no longer measures the unchanged path.
  if (search.catalog->generation() != generation) state.SkipWithError("republished");
}
BENCHMARK(BM_UnchangedFrameCheck)->Unit(benchmark::kMicrosecond);

// The two halves of a refresh before publication.
void BM_FingerprintLargeCatalog(benchmark::State& state) {
  Session session;
  fill(session);
  std::vector<SavedQuery> saved;
  SurfaceInputs in{session, saved, true};
  // Times only the fingerprint, which must be built on every frame before it can be compared.
  for (auto _ : state) benchmark::DoNotOptimize(surface_fingerprint(in, "heads"));
}
BENCHMARK(BM_FingerprintLargeCatalog)->Unit(benchmark::kMicrosecond);

void BM_BuildResourcesLargeCatalog(benchmark::State& state) {
  Session session;
  fill(session);
  std::vector<SavedQuery> saved;
  SurfaceInputs in{session, saved, true};
  // Times building the resources and entries on their own, with no publication.
  for (auto _ : state) benchmark::DoNotOptimize(build_published(in));
}
BENCHMARK(BM_BuildResourcesLargeCatalog)->Unit(benchmark::kMillisecond);

void BM_PublishLargeCatalog(benchmark::State& state) {
  Session session;
  fill(session);
  std::vector<SavedQuery> saved;
  SurfaceInputs in{session, saved, true};
  // Built once outside the loop, so only publication is measured.
  Published p = build_published(in);
  vorn_ui::SearchCatalog catalog("Database");
  for (auto _ : state) {
    // publish takes the documents by move, so each pass copies them first and p stays whole for
    // the next pass; that copy falls inside the timed loop.
    auto docs = p.documents;
    benchmark::DoNotOptimize(catalog.publish(std::move(docs)));
  }
}
BENCHMARK(BM_PublishLargeCatalog)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
