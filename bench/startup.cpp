// Start-up of the database client beside a peer desktop SQLite browser, under one Xvfb:
//   - db-client: process start to its first drawn frame of the sample workspace (sample
//     database built, connected and queried), and peak resident memory then;
//   - both programs: process start to the first top-level window being mapped, and peak
//     resident memory at that moment.
// Run by hand: build with -DBUILD_BENCH=ON, then build/bench/startup. Needs Xvfb; the peer is
// Debian's sqlitebrowser (skipped with a note when missing). Targets: first frame under 100 ms
// and at most 0.7x the peer's first window; peak RSS under 60 MB.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "x11_probe.h"

namespace {

namespace fs = std::filesystem;

using namespace bench_util;

const fs::path& work_dir() {
  static vorn_test::TempDir dir;
  return dir.path();
}

// One X server for the whole run, and a connection that hears every top-level window map.
class Display {
 public:
  Display() {
    m_name = bench_display_name(":94");
    // Someone else's windows on a shared server would count as ours.
    if (fs::exists(x11_socket(m_name))) {
      std::fprintf(stderr, "display %s is in use; set VORN_BENCH_DISPLAY\n", m_name.c_str());
      return;
    }
    m_xvfb = start_xvfb(m_name);
    m_conn = xcb_connect(m_name.c_str(), nullptr);
    if (xcb_connection_has_error(m_conn)) return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_conn, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_conn);
    m_ok = true;
  }
  ~Display() {
    if (m_conn) xcb_disconnect(m_conn);
  }
  bool ok() const { return m_ok; }
  const std::string& name() const { return m_name; }

  void drain() {
    while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) std::free(e);
  }
  // Waits for a top-level, non-override-redirect window to be mapped; the instant it was seen.
  int64_t wait_map(int timeout_ms) {
    int64_t deadline = monotonic_ns() + int64_t{timeout_ms} * 1000000;
    while (monotonic_ns() < deadline) {
      xcb_generic_event_t* e = xcb_poll_for_event(m_conn);
      if (!e) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      int64_t now = monotonic_ns();
      bool mapped = (e->response_type & 0x7F) == XCB_MAP_NOTIFY &&
                    !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
      std::free(e);
      if (mapped) return now;
    }
    return 0;
  }

 private:
  std::string m_name;
  vorn_test::Process m_xvfb;
  xcb_connection_t* m_conn = nullptr;
  bool m_ok = false;
};

Display& display() {
  static Display d;
  return d;
}

double hwm_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6));
  return 0;
}

Run start(const std::string& program, bool report) {
  Run r;
  fs::path home = work_dir() / "home";
  fs::create_directories(home);
  r.report = work_dir() / "first-frame.txt";
  fs::remove(r.report);
  display().drain();
  vorn_test::ProcessSpec spec{
      .argv = {program},
      .env = {{"DISPLAY", display().name()},
              {"QT_QPA_PLATFORM", "xcb"},
              {"HOME", home.string()},
              {"XDG_CONFIG_HOME", (home / "config").string()},
              {"XDG_DATA_HOME", (home / "data").string()},
              {"XDG_STATE_HOME", (home / "state").string()},
              {"XDG_CACHE_HOME", (home / "cache").string()},
              {"XDG_RUNTIME_DIR", home.string()}},
      .unset = {"VORN_UI_AUTOMATION_SOCKET", "DBUS_SESSION_BUS_ADDRESS"}};
  if (report) spec.env.emplace_back("VORN_UI_STARTUP_REPORT", r.report.string());
  r.started_ns = monotonic_ns();
  r.process = vorn_test::Process(spec);
  return r;
}

std::map<std::string, double>& results() {
  static std::map<std::string, double> r;
  return r;
}

void DbClientFirstFrame(benchmark::State& state) {
  if (!display().ok()) {
    state.SkipWithError("no Xvfb");
    return;
  }
  double frame_total = 0, map_total = 0, worst_kb = 0;
  int runs = 0;
  for (auto _ : state) {
    Run r = start(DB_CLIENT_BIN, true);
    int64_t mapped = display().wait_map(10000);
    int64_t frame_ns = 0;
    double kb = 0;
    for (int i = 0; i < 5000 && !read_report(r, frame_ns, kb); ++i) sleep_ms(1);
    stop(r);
    if (!frame_ns || !mapped) {
      state.SkipWithError("db-client showed no first frame");
      return;
    }
    double ms = static_cast<double>(frame_ns - r.started_ns) / 1e6;
    state.SetIterationTime(ms / 1000.0);
    frame_total += ms;
    map_total += static_cast<double>(mapped - r.started_ns) / 1e6;
    worst_kb = std::max(worst_kb, kb);
    ++runs;
  }
  state.counters["first_frame_ms"] = frame_total / runs;
  state.counters["window_mapped_ms"] = map_total / runs;
  state.counters["peak_rss_mb"] = worst_kb / 1024.0;
  results()["db_frame"] = frame_total / runs;
  results()["db_map"] = map_total / runs;
  results()["db_rss"] = worst_kb / 1024.0;
}
BENCHMARK(DbClientFirstFrame)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void PeerFirstWindow(benchmark::State& state) {
  const std::string peer = "/usr/bin/sqlitebrowser";
  if (!display().ok() || ::access(peer.c_str(), X_OK) != 0) {
    state.SkipWithError("no Xvfb or no sqlitebrowser");
    return;
  }
  double map_total = 0, worst_kb = 0;
  int runs = 0;
  for (auto _ : state) {
    Run r = start(peer, false);
    int64_t mapped = display().wait_map(20000);
    double kb = hwm_kb(r.process.pid());
    stop(r);
    if (!mapped) {
      state.SkipWithError("the peer showed no window");
      return;
    }
    double ms = static_cast<double>(mapped - r.started_ns) / 1e6;
    state.SetIterationTime(ms / 1000.0);
    map_total += ms;
    worst_kb = std::max(worst_kb, kb);
    ++runs;
  }
  state.counters["window_mapped_ms"] = map_total / runs;
  state.counters["peak_rss_mb"] = worst_kb / 1024.0;
  results()["peer_map"] = map_total / runs;
  results()["peer_rss"] = worst_kb / 1024.0;
}
BENCHMARK(PeerFirstWindow)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto& r = results();
  if (r.count("db_frame") && r.count("peer_map")) {
    std::printf(
        "\ndb-client first frame %.1f ms (window mapped %.1f ms), peak RSS %.1f MB\n"
        "peer first window     %.1f ms, peak RSS %.1f MB\n"
        "ratio first frame / peer window: %.2f (target <= 0.70; first frame target < 100 ms, "
        "RSS < 60 MB)\n",
        r["db_frame"], r["db_map"], r["db_rss"], r["peer_map"], r["peer_rss"],
        r["db_frame"] / r["peer_map"]);
  }
  return 0;
}
