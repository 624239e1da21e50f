// The results grid holding a 1000-row × 20-column result, with the DejaVu fonts, in the query
// grid's place of a 1280×800 window:
//  - drawing it, into the recording scene and through the painter back end (target < 4 ms);
//  - scrolling it down by a page and drawing again (target < 4 ms);
//  - a new result arriving: widths fitted and the rows sorted on a text column.
#include "views/grid.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "painting.h"
#include "vorn_ui/theme.h"

namespace {

using namespace vorn_ui;
using db_client::CellValue;
using db_client::QueryResult;
using db_client::ResultGrid;

// Every cell kind: integers, floats, short and long texts, NULLs, bytes.
const QueryResult& big_result() {
  static const QueryResult result = [] {
    QueryResult r;
    r.returns_rows = true;
    for (int c = 0; c < 20; ++c) r.columns.push_back("column_" + std::to_string(c));
    for (int i = 0; i < 1000; ++i) {
      std::vector<CellValue> row;
      for (int c = 0; c < 20; ++c) {
        switch (c % 5) {
          case 0:
            row.emplace_back(int64_t(i) * 7919 % 100003);
            break;
          case 1:
            row.emplace_back(i * 0.37);
            break;
          case 2:
            row.emplace_back("Track " + std::to_string((i * 31) % 997) + " — Remastered");
            break;
          case 3:
            row.emplace_back(i % 9 == 0 ? CellValue{db_client::NullCell{}}
                                        : CellValue{std::string(70, 'a' + i % 26)});
            break;
          default:
            row.emplace_back(db_client::BytesCell{uint64_t(i)});
            break;
        }
      }
      r.rows.push_back(std::move(row));
    }
    return r;
  }();
  return result;
}

ResultGrid make_grid(const TextRenderer& text) {
  ResultGrid grid;
  grid.rect = {276, 260, 1272, 792};
  grid.rebuild(big_result(), text);
  grid.header_click(2, big_result());
  return grid;
}

void DrawRecorded(benchmark::State& state) {
  TextRenderer* text = bench_paint::fonts(state);
  if (!text) return;
  ResultGrid grid = make_grid(*text);
  Theme theme = Theme::default_theme();
  RecordingScene scene;
  for (auto _ : state) {
    scene.clear();
    grid.refresh_metrics(*text);
    grid.draw(scene, theme, *text, big_result());
    benchmark::DoNotOptimize(scene.commands().data());
  }
  state.counters["commands"] = static_cast<double>(scene.commands().size());
}
BENCHMARK(DrawRecorded)->Unit(benchmark::kMillisecond);

void DrawPainted(benchmark::State& state) {
  TextRenderer* text = bench_paint::fonts(state);
  auto surface = bench_paint::surface(state, bench_paint::scale_from_env());
  if (!text || !surface) return;
  ResultGrid grid = make_grid(*text);
  Theme theme = Theme::default_theme();
  auto draw = [&](Scene& scene) {
    grid.refresh_metrics(*text);
    grid.draw(scene, theme, *text, big_result());
  };
  for (auto _ : state) surface->paint(draw);
  bench_paint::snapshot_part(*surface, "grid", draw);
}
BENCHMARK(DrawPainted)->Unit(benchmark::kMillisecond);

// One page down per iteration, wrapping at the end, each followed by a painted frame.
void ScrollPagePainted(benchmark::State& state) {
  TextRenderer* text = bench_paint::fonts(state);
  auto surface = bench_paint::surface(state, bench_paint::scale_from_env());
  if (!text || !surface) return;
  ResultGrid grid = make_grid(*text);
  Theme theme = Theme::default_theme();
  const size_t rows = big_result().rows.size();
  for (auto _ : state) {
    size_t before = grid.row_offset;
    grid.scroll_rows(static_cast<int64_t>(grid.visible_rows()), rows);
    if (grid.row_offset == before) grid.row_offset = 0;
    surface->paint([&](Scene& scene) { grid.draw(scene, theme, *text, big_result()); });
  }
  state.counters["rows_per_page"] = static_cast<double>(grid.visible_rows());
}
BENCHMARK(ScrollPagePainted)->Unit(benchmark::kMillisecond);

void RebuildSorted(benchmark::State& state) {
  TextRenderer* text = bench_paint::fonts(state);
  if (!text) return;
  ResultGrid grid = make_grid(*text);
  for (auto _ : state) {
    grid.rebuild(big_result(), *text);
    benchmark::DoNotOptimize(grid.display_order.data());
  }
}
BENCHMARK(RebuildSorted)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
