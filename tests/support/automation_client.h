// Test support: a program started in the background and a client of its automation socket,
// speaking line-delimited JSON.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "files.h"
#include "process.h"

namespace vorn_ui::testing {

struct Launch {
  std::string binary;
  std::vector<std::string> args;
  // Set in the child, after `unset` is removed.
  std::vector<std::pair<std::string, std::string>> env = {};
  std::vector<std::string> unset = {};
  // Receives the child's stdout and stderr.
  std::filesystem::path log;
};

class AutomationClient {
 public:
  // Only a client of an already running program.
  explicit AutomationClient(std::filesystem::path socket) : m_socket(std::move(socket)) {}

  AutomationClient(std::filesystem::path socket, const Launch& launch)
      : m_socket(std::move(socket)), m_log(launch.log) {
    std::vector<std::string> argv{launch.binary};
    argv.insert(argv.end(), launch.args.begin(), launch.args.end());
    m_process = vorn_test::Process({.argv = std::move(argv),
                                    .env = launch.env,
                                    .unset = launch.unset,
                                    .out = launch.log,
                                    .err = launch.log});
  }

  AutomationClient(const AutomationClient&) = delete;
  AutomationClient& operator=(const AutomationClient&) = delete;

  ~AutomationClient() {
    if (m_fd >= 0) ::close(m_fd);
  }

  // SIGTERM, then the exit status.
  int terminate() { return m_process.stop(); }
  // Exit status when the program ended within `ms`, else -1.
  int wait_exit(int ms) { return m_process.wait_exit(ms); }
  // The program's process id while it runs, else -1.
  pid_t pid() const { return m_process.pid(); }

  std::string log() const { return vorn_test::read_file(m_log); }

  // Retries until the socket accepts, the program exits or `timeout_ms` passes.
  bool connect(int timeout_ms = 10000) {
    for (int i = 0; i < timeout_ms / 10; ++i) {
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, m_socket.c_str(), sizeof(addr.sun_path) - 1);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        m_fd = fd;
        return true;
      }
      ::close(fd);
      if (!m_process.running()) return false;
      if (wait_exit(10) >= 0) return false;
    }
    return false;
  }

  void write_raw(const std::string& bytes) {
    for (size_t off = 0; off < bytes.size();) {
      ssize_t n = ::send(m_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }

  // The next reply line; empty on timeout or a closed socket.
  std::string read_line(int timeout_ms = 10000) {
    for (;;) {
      size_t nl = m_in.find('\n');
      if (nl != std::string::npos) {
        std::string line = m_in.substr(0, nl);
        m_in.erase(0, nl + 1);
        return line;
      }
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, timeout_ms) <= 0) return "";
      char buf[65536];
      ssize_t n = ::read(m_fd, buf, sizeof buf);
      if (n <= 0) return "";
      m_in.append(buf, static_cast<size_t>(n));
    }
  }

  // A reply that is not JSON comes back as {"unparsable": line}.
  nlohmann::json request(const nlohmann::json& j, int timeout_ms = 10000) {
    write_raw(j.dump() + "\n");
    std::string line = read_line(timeout_ms);
    nlohmann::json r = nlohmann::json::parse(line, nullptr, false);
    return r.is_discarded() ? nlohmann::json{{"unparsable", line}} : r;
  }

 private:
  std::filesystem::path m_socket;
  std::filesystem::path m_log;
  vorn_test::Process m_process;
  int m_fd = -1;
  std::string m_in;
};

}  // namespace vorn_ui::testing
