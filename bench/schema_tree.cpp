// The schema tree of a 10,000-table catalog (eight columns a table, a hundred tables expanded)
// with the DejaVu fonts in a 268 × 600 navigator area:
//  - drawing it (metrics, flattening, the visible rows), recorded and painted into 1280×800;
//  - scrolling it by a page and drawing again, alternately down and up.
// Target for each: under 4 ms.
#include "views/schema_tree.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/results.h"
#include "painting.h"
#include "vorn_ui/theme.h"

namespace {

using namespace vorn_ui;
using db_client::Catalog;
using db_client::SchemaTreeState;

// Built on first use and shared by every benchmark. main holds 10,000 tables, every 50th a view,
// each with eight columns: the first is the primary key and the first three are not null. The
// audit schema is empty.
const Catalog& big_catalog() {
  static const Catalog catalog = [] {
    db_client::CatalogSchema main{"main", {}};
    const char* types[] = {"INTEGER",  "TEXT",          "REAL", "BOOLEAN",
                           "DATETIME", "NUMERIC(10,2)", "BLOB", "JSON"};
    for (int t = 0; t < 10000; ++t) {
      db_client::CatalogTable table;
      table.name = "customer_orders_archive_" + std::to_string(t);
      // Row counts step by 37 per table: 0, 37, 74 ….
      table.row_count = static_cast<uint64_t>(t) * 37;
      table.is_view = t % 50 == 0;
      for (int c = 0; c < 8; ++c) {
        db_client::ColumnInfo col;
        col.name = "column_" + std::to_string(c);
        col.data_type = types[c];
        col.kind = db_client::classify_type(col.data_type);
        col.primary_key = c == 0;
        col.not_null = c < 3;
        table.columns.push_back(std::move(col));
      }
      main.tables.push_back(std::move(table));
    }
    return Catalog{main, {"audit", {}}};
  }();
  return catalog;
}

// Expands tables 0, 100, …, 9900, one hundred in all, and starts scrolled to offset 5000 rather
// than at the top.
SchemaTreeState big_tree() {
  SchemaTreeState tree;
  tree.rect = {0, 200, 268, 800};
  for (int t = 0; t < 10000; t += 100)
    tree.toggle_table("main", "customer_orders_archive_" + std::to_string(t));
  tree.scroll_offset = 5000;
  return tree;
}

void DrawRecorded(benchmark::State& state) {
  TextRenderer* text = bench_paint::fonts(state);
  if (!text) return;
  Theme theme = Theme::default_theme();
  SchemaTreeState tree = big_tree();
  RecordingScene scene;
  for (auto _ : state) {
    // Cleared each time so recorded commands don't pile up. The counters after the loop describe
    // the last draw only.
    scene.clear();
    tree.draw(scene, theme, *text, big_catalog());
  }
  state.counters["rows"] = static_cast<double>(tree.rows.size());
  state.counters["commands"] = static_cast<double>(scene.commands().size());
}
BENCHMARK(DrawRecorded)->Unit(benchmark::kMillisecond);

template <class Step>
void painted(benchmark::State& state, const char* name, Step&& step) {
  TextRenderer* text = bench_paint::fonts(state);
  auto surface = bench_paint::surface(state, bench_paint::scale_from_env());
  if (!text || !surface) return;
  Theme theme = Theme::default_theme();
  SchemaTreeState tree = big_tree();
  // One untimed draw into a throwaway recording first, so the first timed step doesn't start from
  // a tree that was never drawn.
  tree.draw(*std::make_unique<RecordingScene>(), theme, *text, big_catalog());
  size_t n = 0;
  auto draw = [&](Scene& scene) { tree.draw(scene, theme, *text, big_catalog()); };
  for (auto _ : state) {
    // n starts at 0, so ScrollPagePainted scrolls a page one way on even steps and back on odd
    // ones. The tree therefore alternates between two offsets.
    step(tree, n++);
    surface->paint(draw);
  }
  // Only DrawPainted passes a name and saves a snapshot; ScrollPagePainted passes nullptr.
  if (name) bench_paint::snapshot_part(*surface, name, draw);
}

void DrawPainted(benchmark::State& state) {
  painted(state, "schema_tree", [](SchemaTreeState&, size_t) {});
}
BENCHMARK(DrawPainted)->Unit(benchmark::kMillisecond);

void ScrollPagePainted(benchmark::State& state) {
  painted(state, nullptr, [](SchemaTreeState& tree, size_t n) {
    auto page = static_cast<int64_t>(tree.visible_rows());
    tree.scroll_rows(n % 2 == 0 ? page : -page);
  });
}
BENCHMARK(ScrollPagePainted)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
