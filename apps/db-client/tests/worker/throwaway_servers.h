#pragma once
// Database servers of one test's own, for faults that would hurt every other
// test on a shared server: killing a PostgreSQL backend with SIGKILL makes the
// whole server restart its sessions, and killing MariaDB kills the server
// (vorn_test::MariadbServer, shared with the engine tests).
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "mariadb_server.h"
#include "net.h"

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

}  // namespace db_client::fault
