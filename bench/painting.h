#pragma once
// Offscreen painting for the benchmarks, without Qt: a surface at the scale VORN_BENCH_SCALE asks
// for (1 when unset), the real fonts, and the last painted frame of a benchmark saved as
// NAME.png (NAME@2x.png at scale 2) in the folder VORN_BENCH_SNAPSHOT names, so the frames of two
// builds can be compared pixel by pixel with snapshot_diff.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "vorn_ui/offscreen.h"
#include "vorn_ui/theme.h"

namespace bench_paint {

// CPU time of the whole process, every thread included: the raster engine may hand large fills to
// helper threads, which the benchmark's own CPU column does not see. On a busy machine this is the
// figure closest to what a frame costs.
inline double process_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double scale_from_env() {
  const char* s = std::getenv("VORN_BENCH_SCALE");
  double v = s ? std::atof(s) : 1.0;
  return v > 0 ? v : 1.0;
}

// The shared fonts, or null after telling the benchmark why it cannot run.
inline vorn_ui::TextRenderer* fonts(benchmark::State& state) {
  auto f = vorn_ui::offscreen_fonts();
  if (!f) {
    state.SkipWithError(f.error().c_str());
    return nullptr;
  }
  return *f;
}

// A 1280×800 window's surface, or nothing after telling the benchmark why.
inline std::optional<vorn_ui::OffscreenSurface> surface(benchmark::State& state, double scale,
                                                        vorn_ui::Size size = {1280, 800}) {
  auto s = vorn_ui::OffscreenSurface::create(size, scale);
  if (!s) {
    state.SkipWithError(s.error().c_str());
    return std::nullopt;
  }
  return std::move(*s);
}

inline bool snapshot_wanted() {
  const char* dir = std::getenv("VORN_BENCH_SNAPSHOT");
  return dir && *dir;
}

inline void snapshot(const vorn_ui::OffscreenSurface& s, const std::string& name) {
  if (!snapshot_wanted()) return;
  const char* dir = std::getenv("VORN_BENCH_SNAPSHOT");
  std::string path = std::string(dir) + "/" + name;
  if (s.scale() != 1.0)
    path += "@" + std::to_string(static_cast<int>(std::lround(s.scale()))) + "x";
  path += ".png";
  if (auto saved = s.save_png(path); !saved) std::fprintf(stderr, "%s\n", saved.error().c_str());
}

// For a part of a window that leaves the rest of the surface alone: the steady frame `draw`
// paints over the theme's background, as the window would show it.
template <class Draw>
void snapshot_part(vorn_ui::OffscreenSurface& s, const std::string& name, Draw&& draw) {
  if (!snapshot_wanted()) return;
  for (int i = 0; i < 3; ++i) {
    s.fill(vorn_ui::Theme::default_theme().colors.background);
    s.paint(draw);
  }
  snapshot(s, name);
}

}  // namespace bench_paint
