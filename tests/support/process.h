#pragma once
// A child program a test or benchmark starts, talks to and stops: one place for spawning,
// environment edits, output redirection and reaping.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "files.h"

extern char** environ;

namespace vorn_test {

struct ProcessSpec {
  // argv[0] without a slash is looked up on PATH.
  std::vector<std::string> argv = {};
  // Set in the child, after `unset` is removed from the inherited environment.
  std::vector<std::pair<std::string, std::string>> env = {};
  std::vector<std::string> unset = {};
  // Where the child's stdout and stderr go; an empty path inherits ours, one path for both
  // shares one file.
  std::filesystem::path out = "/dev/null";
  std::filesystem::path err = "/dev/null";
  // stdout comes back through Process::read_line instead of `out`.
  bool pipe_out = false;
};

class Process {
 public:
  Process() = default;
  explicit Process(const ProcessSpec& spec) { start(spec); }
  ~Process() { stop(); }
  Process(Process&& o) noexcept { *this = std::move(o); }
  Process& operator=(Process&& o) noexcept {
    if (this != &o) {
      stop();
      m_pid = std::exchange(o.m_pid, -1);
      m_out = std::exchange(o.m_out, -1);
      m_status = o.m_status;
    }
    return *this;
  }

  bool started() const { return m_pid > 0 || m_status >= 0; }
  bool running() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }

  // The exit status once the program ended within `ms` (128 + the signal when one ended it),
  // else -1.
  int wait_exit(int ms) {
    for (int waited = 0;; waited += 10) {
      if (reap(WNOHANG)) return m_status;
      if (waited >= ms) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Blocks until the program ends; its exit status, -1 when none was started.
  int wait() { return reap(0) ? m_status : -1; }
  // SIGTERM unless it already ended, then its exit status; -1 when none was started.
  int stop() {
    if (m_pid > 0) ::kill(m_pid, SIGTERM);
    int status = wait();
    if (m_out >= 0) ::close(std::exchange(m_out, -1));
    return status;
  }

  // The next line of a piped stdout, without its newline; empty at the end.
  std::string read_line() {
    std::string line;
    char c;
    while (m_out >= 0 && ::read(m_out, &c, 1) == 1 && c != '\n') line.push_back(c);
    return line;
  }
  // Everything left on a piped stdout, up to its end.
  std::string read_all() {
    std::string all;
    char buf[4096];
    for (ssize_t n; m_out >= 0 && (n = ::read(m_out, buf, sizeof buf)) > 0;)
      all.append(buf, static_cast<size_t>(n));
    return all;
  }

 private:
  void start(const ProcessSpec& spec) {
    std::vector<std::string> args = spec.argv;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = child_env(spec);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_fds[2] = {-1, -1};
    if (spec.pipe_out && ::pipe2(pipe_fds, O_CLOEXEC) == 0) {
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    } else if (!spec.out.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, spec.out.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    if (!spec.err.empty() && spec.err == spec.out && !spec.pipe_out) {
      posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    } else if (!spec.err.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, spec.err.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    pid_t pid = -1;
    bool on_path = !args.empty() && args[0].find('/') == std::string::npos;
    int rc = args.empty() ? -1
             : on_path    ? posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data())
                          : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
    m_out = pipe_fds[0];
    m_pid = rc == 0 ? pid : -1;
  }

  static std::vector<std::string> child_env(const ProcessSpec& spec) {
    auto replaced = [&](std::string_view entry) {
      std::string_view key = entry.substr(0, entry.find('='));
      for (const auto& k : spec.unset)
        if (k == key) return true;
      for (const auto& [k, v] : spec.env)
        if (k == key) return true;
      return false;
    };
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
      if (!replaced(*e)) env.emplace_back(*e);
    for (const auto& [k, v] : spec.env) env.push_back(k + "=" + v);
    return env;
  }

  bool reap(int options) {
    if (m_pid <= 0) return m_status >= 0;
    int status = 0;
    if (::waitpid(m_pid, &status, options) != m_pid) return false;
    m_pid = -1;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
  }

  pid_t m_pid = -1;
  int m_out = -1;
  int m_status = -1;
};

// Runs the program to its end; its exit status, -1 when it could not be started.
inline int run(const ProcessSpec& spec) { return Process(spec).wait(); }

// utime + stime of a running process in seconds, from /proc.
inline double cpu_seconds(pid_t pid) {
  std::string s = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t close = s.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(s.substr(close + 2));
  std::string f;
  double utime = 0, stime = 0;
  for (int i = 3; fields >> f; ++i) {
    if (i == 14) utime = std::stod(f);
    if (i == 15) {
      stime = std::stod(f);
      break;
    }
  }
  return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace vorn_test
