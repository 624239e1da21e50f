// Compares the frames two runs of the painting benchmarks saved with VORN_BENCH_SNAPSHOT, pixel
// by pixel: every PNG in BEFORE_DIR against the one of the same name in AFTER_DIR.
//   snapshot_diff BEFORE_DIR AFTER_DIR [tolerance]
// Exit status 0 when every pair matches within the tolerance (per channel, 0 by default).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "vorn_ui/offscreen.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: snapshot_diff BEFORE_DIR AFTER_DIR [tolerance]\n");
    return 2;
  }
  int tolerance = argc > 3 ? std::atoi(argv[3]) : 0;
  int failures = 0;
  for (const auto& entry : fs::directory_iterator(argv[1])) {
    if (entry.path().extension() != ".png") continue;
    fs::path other = fs::path(argv[2]) / entry.path().filename();
    std::string name = entry.path().filename().string();
    if (!fs::exists(other)) {
      std::printf("%-28s missing in %s\n", name.c_str(), argv[2]);
      ++failures;
      continue;
    }
    auto a = vorn_ui::OffscreenSurface::load_png(entry.path().string());
    auto b = vorn_ui::OffscreenSurface::load_png(other.string());
    if (!a || !b) {
      std::printf("%-28s %s\n", name.c_str(), (!a ? a.error() : b.error()).c_str());
      ++failures;
      continue;
    }
    vorn_ui::PixelDiff d = vorn_ui::compare_pixels(*a, *b, tolerance);
    if (!d.same_size) {
      std::printf("%-28s sizes differ\n", name.c_str());
    } else {
      std::printf("%-28s %zu pixels differ (largest channel difference %d)", name.c_str(),
                  d.differing, d.max_delta);
      if (d.differing)
        std::printf(" within x %g..%g, y %g..%g", d.bounds.x0, d.bounds.x1, d.bounds.y0,
                    d.bounds.y1);
      std::printf("\n");
    }
    if (!d.identical()) ++failures;
  }
  return failures ? 1 : 0;
}
