// The workspace window at work:
//   - QueryTabFrame: one whole frame of the sample workspace's Query tab holding a 1000-row ×
//     20-column result, drawn by the root widget straight into the painter back end at 1280×800,
//     at device pixel ratio 1 and 2;
//   - GridPageScroll: a wheel event that scrolls the results grid by a page, and the frame after;
//   - IdleCpu: the real program's open window left alone for 10 s (under Xvfb on :88, or
//     VORN_BENCH_DISPLAY), CPU time over wall time.
// Run by hand: build with -DBUILD_BENCH=ON, then build/bench/workspace. Targets: a frame and a
// page scroll under 4 ms each; idle CPU under 1 %.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "files.h"
#include "painting.h"
#include "temp_dir.h"
#include "views/app.h"
#include "vorn_ui/frame_driver.h"
#include "x11_probe.h"

namespace {

using namespace bench_util;

// Twenty columns of integers, reals, texts and NULLs over 1000 rows.
std::string wide_query() {
  std::string sql =
      "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r WHERE i < 1000) SELECT ";
  for (int c = 0; c < 20; ++c) {
    if (c) sql += ", ";
    switch (c % 4) {
      case 0:
        sql += "i * " + std::to_string(c + 1);
        break;
      case 1:
        sql += "i / 7.0";
        break;
      case 2:
        sql += "'row ' || i || ' of the sample result'";
        break;
      default:
        sql += "CASE WHEN i % 5 = 0 THEN NULL ELSE 'x' END";
    }
    sql += " AS col" + std::to_string(c);
  }
  return sql + " FROM r";
}

struct Window {
  vorn_ui::TextRenderer* fonts = nullptr;
  std::unique_ptr<db_client::DbClientApp> app;
  std::unique_ptr<vorn_ui::FrameDriver> driver;
  std::optional<vorn_ui::OffscreenSurface> surface;
  std::string error;
  // A clock that stands still: fades and blinks hold their state, so every frame draws the same.
  vorn_ui::Instant now = vorn_ui::Clock::now();

  explicit Window(double scale = 1.0) {
    auto created = vorn_ui::offscreen_fonts();
    auto made = vorn_ui::OffscreenSurface::create({1280, 800}, scale);
    if (!created || !made) {
      error = !created ? created.error() : made.error();
      fonts = nullptr;
      return;
    }
    fonts = *created;
    surface = std::move(*made);
    app = db_client::DbClientApp::make(db_client::StartMode::Default, {}, 1280,
                                       db_client::DocumentSource::from(nullptr));
    app->session().run_sql(wide_query());
    app->session().wait_and_apply();
    driver = std::make_unique<vorn_ui::FrameDriver>(*app, *fonts, vorn_ui::Theme::default_theme(),
                                                    [this] { return now; });
    driver->resize({1280, 800});
    frame();
  }
  void frame() {
    driver->request_frame();
    surface->paint_frame(*driver);
  }
};

void QueryTabFrame(benchmark::State& state) {
  Window w(static_cast<double>(state.range(0)));
  if (!w.fonts) return state.SkipWithError(w.error.c_str());
  const auto& result = w.app->session().query_result;
  if (!result || result->rows.size() != 1000 || result->columns.size() != 20)
    return state.SkipWithError("the 1000 x 20 result did not arrive");
  for (auto _ : state) w.frame();
  bench_paint::snapshot(*w.surface, "workspace");
}
BENCHMARK(QueryTabFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void GridPageScroll(benchmark::State& state) {
  Window w(bench_paint::scale_from_env());
  if (!w.fonts) return state.SkipWithError(w.error.c_str());
  vorn_ui::Point over = w.app->layout().query_grid.center();
  double page_lines = -w.app->layout().query_grid.height() / 26.0 / 3.0;
  int step = 0;
  for (auto _ : state) {
    // Down for ten pages, then back up, so the offset stays inside the result.
    double lines = (step++ / 10) % 2 == 0 ? page_lines : -page_lines;
    w.driver->dispatch(vorn_ui::Wheel{over, vorn_ui::WheelKind::Lines, 0, lines, {}});
    w.frame();
  }
}
BENCHMARK(GridPageScroll)->Unit(benchmark::kMillisecond);

void IdleCpu(benchmark::State& state) {
  if (::access("/usr/bin/Xvfb", X_OK) != 0) return state.SkipWithError("Xvfb is not installed");
  std::string display = bench_display_name(":88");
  if (std::filesystem::exists(x11_socket(display)))
    return state.SkipWithError("the display is in use; set VORN_BENCH_DISPLAY");
  vorn_test::Process xvfb = start_xvfb(display);
  vorn_test::TempDir dir;
  for (auto _ : state) {
    Run r;
    r.report = dir.path() / "startup.txt";
    r.process = vorn_test::Process({.argv = {DB_CLIENT_BIN},
                                    .env = {{"DISPLAY", display},
                                            {"QT_QPA_PLATFORM", "xcb"},
                                            {"VORN_UI_STARTUP_REPORT", r.report.string()},
                                            {"XDG_STATE_HOME", dir.path().string()},
                                            {"XDG_RUNTIME_DIR", dir.path().string()}},
                                    .unset = {"VORN_UI_AUTOMATION_SOCKET"}});
    int64_t frame_ns = 0;
    double hwm = 0;
    for (int i = 0; i < 2000 && !read_report(r, frame_ns, hwm); ++i) sleep_ms(5);
    // The start-up status bubble fades out first.
    sleep_ms(3000);
    double before = vorn_test::cpu_seconds(r.process.pid());
    auto t0 = std::chrono::steady_clock::now();
    sleep_ms(10000);
    double used = vorn_test::cpu_seconds(r.process.pid()) - before;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    stop(r);
    state.SetIterationTime(wall);
    state.counters["idle_cpu_percent"] = 100.0 * used / wall;
  }
  xvfb.stop();
}
BENCHMARK(IdleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
