// One frame of 5,000 recorded drawing commands (the mix a busy window draws: cell fills, rounded
// controls, text runs, lines, dots, clips) replayed by the painter back end into a 1280×800
// surface, at device pixel ratio 1 and 2. Target: under 4 ms per frame at 1×.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <memory>
#include <string>

#include "font_text_renderer.h"
#include "qt_scene.h"
#include "vorn_ui/theme.h"

namespace {

using namespace vorn_ui;

QGuiApplication& app() {
  static int argc = 1;
  static char arg0[] = "ui_frame";
  static char* argv[] = {arg0, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: tearing it down from exit handlers races Qt's own thread-local cleanup.
  static QGuiApplication* a = std::make_unique<QGuiApplication>(argc, argv).release();
  return *a;
}

// A results grid with a toolbar and a side panel: 5,000 commands.
RecordingScene make_frame() {
  Theme t = Theme::default_theme();
  const Colors& c = t.colors;
  RecordingScene s;
  s.fill_rect({0, 0, 1280, 800}, c.background);
  s.fill_rect({0, 0, 268, 800}, mix(c.background, Color::black(), 0.08f));
  const char* words[] = {"albums",
                         "Led Zeppelin IV",
                         "2024-05-01 12:00:00",
                         "42",
                         "NULL",
                         "The Dark Side of the Moon",
                         "3.14159",
                         "true",
                         "Bohemian Rhapsody"};
  int n = 2;
  for (int row = 0; n < 4990; ++row) {
    double y = 40 + (row % 36) * 20;
    double x0 = 276 + (row / 36 % 3) * 2;
    s.push_clip({x0, y, 1272, y + 20});
    if (row % 2) s.fill_rect({x0, y, 1272, y + 20}, c.foreground.with_alpha(8));
    n += 2 + (row % 2);
    for (int col = 0; col < 7 && n < 4990; ++col) {
      double x = x0 + col * 140;
      s.text({x + 8, y + 3}, words[(row + col) % 9], TextStyle{12, c.text});
      s.line({x + 140, y}, {x + 140, y + 20}, 1, c.border);
      n += 2;
    }
    if (row % 5 == 0) {
      s.fill_rounded_rect({8, y, 260, y + 18}, 6, c.accent5.with_alpha(60));
      s.fill_circle({250, y + 9}, 3.5, c.accent1);
      n += 2;
    }
    s.pop_clip();
    ++n;
  }
  while (s.commands().size() < 5000) s.fill_rect({0, 0, 1, 1}, c.border);
  return s;
}

void PaintFrame(benchmark::State& state) {
  app();
  static Result<std::unique_ptr<FontTextRenderer>> fonts = FontTextRenderer::create();
  if (!fonts) {
    state.SkipWithError(fonts.error().c_str());
    return;
  }
  double dpr = static_cast<double>(state.range(0));
  RecordingScene full = make_frame();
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
  QImage image(static_cast<int>(1280 * dpr), static_cast<int>(800 * dpr),
               QImage::Format_RGB32);  // what an opaque window's backing store uses
  image.setDevicePixelRatio(dpr);
  for (auto _ : state) {
    QPainter p(&image);
    QtScene scene(p, **fonts);
    frame.replay(scene);
  }
  state.counters["commands"] = static_cast<double>(frame.commands().size());
}
BENCHMARK(PaintFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
