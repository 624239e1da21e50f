// The gallery as a user meets it: time from process start to its first painted window, peak
// resident memory by then, and the CPU the open window uses while idle over 5 s. Runs under an Xvfb
// it starts itself (display :87, or VORN_BENCH_DISPLAY) when Xvfb is installed and QT_QPA_PLATFORM
// is not set to something else; otherwise offscreen. Targets: first window within 60 ms, peak RSS
// under 40 MB, idle CPU under 1 %.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "files.h"
#include "temp_dir.h"
#include "x11_probe.h"

namespace {

namespace fs = std::filesystem;

using namespace bench_util;

// An X server for the whole run, started once.
class Display {
 public:
  Display() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string(platform) != "xcb") return;
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
    m_name = bench_display_name(":87");
    m_xvfb = start_xvfb(m_name);
    if (!fs::exists(x11_socket(m_name))) {
      m_xvfb.stop();
      m_name.clear();
    }
  }
  const std::string& name() const { return m_name; }

 private:
  std::string m_name;
  vorn_test::Process m_xvfb;
};

Display& display() {
  static Display d;
  return d;
}

Run start_gallery(const fs::path& dir) {
  Run r;
  r.report = dir / "startup.txt";
  fs::remove(r.report);
  // VORN_BENCH_PROGRAM measures another program that writes the same report (a baseline).
  const char* program = std::getenv("VORN_BENCH_PROGRAM");
  if (!program || !*program) program = VORN_GALLERY;
  vorn_test::ProcessSpec spec{.argv = {program},
                              .env = {{"VORN_UI_STARTUP_REPORT", r.report.string()},
                                      {"XDG_STATE_HOME", dir.string()},
                                      {"XDG_RUNTIME_DIR", dir.string()}},
                              .unset = {"VORN_UI_AUTOMATION_SOCKET"}};
  if (!display().name().empty()) {
    spec.env.emplace_back("DISPLAY", display().name());
    spec.env.emplace_back("QT_QPA_PLATFORM", "xcb");
  } else {
    spec.env.emplace_back("QT_QPA_PLATFORM", "offscreen");
  }
  r.started_ns = monotonic_ns();
  r.process = vorn_test::Process(spec);
  return r;
}

const fs::path& work_dir() {
  static vorn_test::TempDir dir;
  return dir.path();
}

void GalleryFirstWindow(benchmark::State& state) {
  double total_ms = 0, worst_hwm = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    Run r = start_gallery(work_dir());
    int64_t frame_ns = 0;
    double hwm = 0;
    for (int i = 0; i < 1000 && !read_report(r, frame_ns, hwm); ++i) sleep_ms(2);
    stop(r);
    if (frame_ns == 0) {
      state.SkipWithError("the gallery reported no first frame");
      return;
    }
    double ms = static_cast<double>(frame_ns - r.started_ns) / 1e6;
    state.SetIterationTime(ms / 1000.0);
    total_ms += ms;
    worst_hwm = std::max(worst_hwm, hwm);
    ++runs;
  }
  state.counters["first_frame_ms"] = total_ms / static_cast<double>(runs);
  state.counters["peak_rss_mb"] = worst_hwm / 1024.0;
  state.SetLabel(display().name().empty() ? "offscreen" : "Xvfb " + display().name());
}
BENCHMARK(GalleryFirstWindow)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void GalleryIdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    Run r = start_gallery(work_dir());
    int64_t frame_ns = 0;
    double hwm = 0;
    for (int i = 0; i < 1000 && !read_report(r, frame_ns, hwm); ++i) sleep_ms(2);
    // Let the start-up status bubble finish its fade before measuring.
    sleep_ms(3000);
    double before = vorn_test::cpu_seconds(r.process.pid());
    auto t0 = std::chrono::steady_clock::now();
    sleep_ms(5000);
    double used = vorn_test::cpu_seconds(r.process.pid()) - before;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    stop(r);
    state.SetIterationTime(wall);
    state.counters["idle_cpu_percent"] = 100.0 * used / wall;
  }
  state.SetLabel(display().name().empty() ? "offscreen" : "Xvfb " + display().name());
}
BENCHMARK(GalleryIdleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  display();  // started here, before any fork, so children never start servers of their own
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
