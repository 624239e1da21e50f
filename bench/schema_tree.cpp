// The schema tree of a 10,000-table catalog (eight columns a table, a hundred tables expanded)
// with the DejaVu fonts in a 268 × 600 navigator area:
//  - drawing it (metrics, flattening, the visible rows), recorded and painted into 1280×800;
//  - scrolling it by a page and drawing again, alternately down and up.
// Target for each: under 4 ms.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <memory>
#include <string>

#include "core/results.h"
#include "font_text_renderer.h"
#include "qt_app.h"
#include "qt_scene.h"
#include "views/schema_tree.h"
#include "vorn_ui/theme.h"

namespace {

using namespace vorn_ui;
using db_client::Catalog;
using db_client::SchemaTreeState;

FontTextRenderer* fonts() { return &vorn_ui::testing::fonts(); }

const Catalog& big_catalog() {
  static const Catalog catalog = [] {
    db_client::CatalogSchema main{"main", {}};
    const char* types[] = {"INTEGER", "TEXT", "REAL", "BOOLEAN", "DATETIME", "NUMERIC(10,2)",
                           "BLOB", "JSON"};
    for (int t = 0; t < 10000; ++t) {
      db_client::CatalogTable table;
      table.name = "customer_orders_archive_" + std::to_string(t);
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

SchemaTreeState big_tree() {
  SchemaTreeState tree;
  tree.rect = {0, 200, 268, 800};
  for (int t = 0; t < 10000; t += 100)
    tree.toggle_table("main", "customer_orders_archive_" + std::to_string(t));
  tree.scroll_offset = 5000;
  return tree;
}

void DrawRecorded(benchmark::State& state) {
  FontTextRenderer* text = fonts();
  Theme theme = Theme::default_theme();
  SchemaTreeState tree = big_tree();
  RecordingScene scene;
  for (auto _ : state) {
    scene.clear();
    tree.draw(scene, theme, *text, big_catalog());
  }
  state.counters["rows"] = static_cast<double>(tree.rows.size());
  state.counters["commands"] = static_cast<double>(scene.commands().size());
}
BENCHMARK(DrawRecorded)->Unit(benchmark::kMillisecond);

template <class Step>
void painted(benchmark::State& state, Step&& step) {
  FontTextRenderer* text = fonts();
  Theme theme = Theme::default_theme();
  SchemaTreeState tree = big_tree();
  tree.draw(*std::make_unique<RecordingScene>(), theme, *text, big_catalog());
  QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
  size_t n = 0;
  for (auto _ : state) {
    step(tree, n++);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QtScene scene(painter, *text);
    tree.draw(scene, theme, *text, big_catalog());
  }
}

void DrawPainted(benchmark::State& state) {
  painted(state, [](SchemaTreeState&, size_t) {});
}
BENCHMARK(DrawPainted)->Unit(benchmark::kMillisecond);

void ScrollPagePainted(benchmark::State& state) {
  painted(state, [](SchemaTreeState& tree, size_t n) {
    auto page = static_cast<int64_t>(tree.visible_rows());
    tree.scroll_rows(n % 2 == 0 ? page : -page);
  });
}
BENCHMARK(ScrollPagePainted)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
