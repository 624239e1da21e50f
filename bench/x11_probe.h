#pragma once
// Shared by the start-up benchmarks: a private Xvfb, the timed program's process, and the
// first-frame report it writes.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace bench_util {

inline int64_t monotonic_ns() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

inline void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A fresh directory under the system temp dir, made once per `static` caller.
inline std::filesystem::path make_work_dir(const std::string& prefix) {
  std::string t = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  return std::filesystem::path(::mkdtemp(t.data()));
}

// The display name from VORN_BENCH_DISPLAY, else `fallback`.
inline std::string bench_display_name(const char* fallback) {
  const char* d = std::getenv("VORN_BENCH_DISPLAY");
  return d && *d ? d : fallback;
}

inline std::filesystem::path x11_socket(const std::string& display) {
  return "/tmp/.X11-unix/X" + display.substr(1);
}

// Starts Xvfb on `display` and waits up to 5 s for its socket; the server's pid.
inline pid_t start_xvfb(const std::string& display) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1920x1080x24", "-noreset",
            "-nolisten", "tcp", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int i = 0; i < 500 && !std::filesystem::exists(x11_socket(display)); ++i) sleep_ms(10);
  return pid;
}

// SIGTERM and reap; `pid` is -1 afterwards.
inline void stop_process(pid_t& pid) {
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
}

// One timed start of a program that writes "first_frame_ns N" and "vm_hwm_kb N" to `report`.
struct Run {
  pid_t pid = -1;
  int64_t started_ns = 0;
  std::filesystem::path report;
};

inline void stop(Run& r) { stop_process(r.pid); }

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
