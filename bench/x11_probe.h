#pragma once
// Shared by the start-up benchmarks: a private Xvfb, the timed program's process, and the
// first-frame report it writes.
#include <time.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "process.h"

namespace bench_util {

inline int64_t monotonic_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

inline void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The display name from VORN_BENCH_DISPLAY, else `fallback`.
inline std::string bench_display_name(const char* fallback) {
  const char* d = std::getenv("VORN_BENCH_DISPLAY");
  return d && *d ? d : fallback;
}

inline std::filesystem::path x11_socket(const std::string& display) {
  return "/tmp/.X11-unix/X" + display.substr(1);
}

// Starts Xvfb on `display` and waits up to 5 s for its socket.
inline vorn_test::Process start_xvfb(const std::string& display) {
  vorn_test::Process xvfb({.argv = {"/usr/bin/Xvfb", display, "-screen", "0", "1920x1080x24",
                                    "-noreset", "-nolisten", "tcp"}});
  for (int i = 0; i < 500 && !std::filesystem::exists(x11_socket(display)); ++i) sleep_ms(10);
  return xvfb;
}

// One timed start of a program that writes "first_frame_ns N" and "vm_hwm_kb N" to `report`.
struct Run {
  vorn_test::Process process;
  int64_t started_ns = 0;
  std::filesystem::path report;
};

inline void stop(Run& r) { r.process.stop(); }

inline bool read_report(const Run& r, int64_t& frame_ns, double& hwm_kb) {
  std::ifstream in(r.report);
  std::string key;
  bool got = false;
  while (in >> key) {
    if (key == "first_frame_ns")
      got = static_cast<bool>(in >> frame_ns);
    else if (key == "vm_hwm_kb")
      in >> hwm_kb;
  }
  return got;
}

}  // namespace bench_util
