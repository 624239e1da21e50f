#pragma once
// Database servers of one test's own, for faults that would hurt every other
// test on a shared server: killing a PostgreSQL backend with SIGKILL makes the
// whole server restart its sessions, and killing MariaDB kills the server.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net.h"
#include "process.h"

namespace db_client::fault {

inline bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

inline std::string shell_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

inline uint16_t free_port() { return vorn_test::free_loopback_port(); }

inline std::string make_temp_dir(const char* pattern) {
  std::string dir = pattern;
  if (!::mkdtemp(dir.data())) throw std::runtime_error("mkdtemp failed");
  return dir;
}

// PostgreSQL as the postgres system user when we are root (the server refuses
// to run as root), trusting loopback logins of user postgres.
class ThrowawayPg {
 public:
  ThrowawayPg() : m_dir(make_temp_dir("/tmp/dbcf-pg.XXXXXX")), m_port(free_port()) {
    m_bin = shell_output("pg_config --bindir");
    if (::geteuid() == 0) {
      shell("chown postgres:postgres " + m_dir);
      m_as_owner = "setpriv --reuid=postgres --regid=postgres --init-groups -- ";
    }
    m_ok = !m_bin.empty() &&
           shell(m_as_owner + m_bin + "/initdb -D " + m_dir + "/data -U postgres --auth=trust " +
                 "--no-sync -E UTF8 --no-locale >" + m_dir + "/initdb.log 2>&1") &&
           shell(m_as_owner + m_bin + "/pg_ctl -D " + m_dir + "/data -l " + m_dir +
                 "/server.log -w -s -o '-p " + std::to_string(m_port) + " -k " + m_dir +
                 " -c listen_addresses=127.0.0.1 -c fsync=off' start </dev/null >/dev/null 2>&1");
  }
  ~ThrowawayPg() {
    shell(m_as_owner + m_bin + "/pg_ctl -D " + m_dir + "/data -m immediate -w -s stop " +
          ">/dev/null 2>&1");
    std::filesystem::remove_all(m_dir);
  }
  ThrowawayPg(const ThrowawayPg&) = delete;
  ThrowawayPg& operator=(const ThrowawayPg&) = delete;

  bool ok() const { return m_ok; }
  uint16_t port() const { return m_port; }

 private:
  std::string m_dir, m_bin, m_as_owner;
  uint16_t m_port;
  bool m_ok = false;
};

// MariaDB without grant tables (anybody may log in; it listens on loopback
// only and lives as long as the test), started and killed by pid.
class ThrowawayMariadb {
 public:
  ThrowawayMariadb() : m_dir(make_temp_dir("/tmp/dbcf-mysql.XXXXXX")), m_port(free_port()) {
    m_ok = shell("mariadb-install-db --no-defaults --user=root --datadir=" + m_dir +
                 "/data --skip-test-db --skip-name-resolve >" + m_dir + "/install.log 2>&1") &&
           start();
  }
  ~ThrowawayMariadb() {
    kill_server();
    std::filesystem::remove_all(m_dir);
  }
  ThrowawayMariadb(const ThrowawayMariadb&) = delete;
  ThrowawayMariadb& operator=(const ThrowawayMariadb&) = delete;

  bool ok() const { return m_ok; }
  uint16_t port() const { return m_port; }

  // Starts the server on its old data directory and waits until it answers.
  bool start() {
    const std::string server = shell_output("command -v mariadbd || echo /usr/sbin/mariadbd");
    std::vector<std::string> args = {server,
                                     "--no-defaults",
                                     "--user=root",
                                     "--datadir=" + m_dir + "/data",
                                     "--bind-address=127.0.0.1",
                                     "--port=" + std::to_string(m_port),
                                     "--socket=" + m_dir + "/mysqld.sock",
                                     "--pid-file=" + m_dir + "/mysqld.pid",
                                     "--log-error=" + m_dir + "/error.log",
                                     "--skip-grant-tables",
                                     "--skip-name-resolve",
                                     "--skip-log-bin",
                                     "--innodb-buffer-pool-size=16M"};
    m_server = vorn_test::Process(vorn_test::ProcessSpec{.argv = args});
    for (int i = 0; i < 300; ++i) {
      if (shell("mariadb-admin --no-defaults -S " + m_dir + "/mysqld.sock -uroot ping " +
                ">/dev/null 2>&1"))
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  void kill_server() {
    if (!m_server.running()) return;
    ::kill(m_server.pid(), SIGKILL);
    m_server.wait();
  }

 private:
  std::string m_dir;
  uint16_t m_port;
  vorn_test::Process m_server;
  bool m_ok = false;
};

}  // namespace db_client::fault
