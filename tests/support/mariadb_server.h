#pragma once
// A MariaDB server of one test's own, for what would hurt every other test on the shared server:
// restarting it or killing it. It listens on a free loopback port only, root logs in without a
// password, and its data directory goes with the object.
//
//   vorn_test::MariadbServer db;
//   ASSERT_TRUE(db.start());     // installs on first use, waits until it answers
//   ... connect to 127.0.0.1:db.port() as root ...
//   db.kill();                   // SIGKILL, as a crash; db.stop() shuts down normally
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "net.h"
#include "process.h"
#include "temp_dir.h"

namespace vorn_test {

class MariadbServer {
 public:
  MariadbServer() : m_port(free_loopback_port()) {}
  ~MariadbServer() { kill(); }  // before the directory goes
  MariadbServer(const MariadbServer&) = delete;
  MariadbServer& operator=(const MariadbServer&) = delete;

  uint16_t port() const { return m_port; }

  // Starts the server (installing its data directory the first time) and waits until it
  // answers; false when it does not.
  bool start() {
    if (m_port == 0 || !install()) return false;
    const std::string bin =
        std::filesystem::exists("/usr/sbin/mariadbd") ? "/usr/sbin/mariadbd" : "mariadbd";
    m_server =
        Process({.argv = {bin, "--no-defaults", "--user=root", "--datadir=" + dir("data"),
                          "--bind-address=127.0.0.1", "--port=" + std::to_string(m_port),
                          "--socket=" + dir("mysqld.sock"), "--pid-file=" + dir("mysqld.pid"),
                          "--log-error=" + dir("error.log"), "--skip-name-resolve",
                          "--skip-log-bin", "--innodb-buffer-pool-size=16M"}});
    for (int i = 0; i < 300 && m_server.running(); ++i) {
      if (answers()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Shuts the server down normally and waits for it.
  void stop() { m_server.stop(); }

  // Kills the server at once, as a crash would, and waits for it.
  void kill() {
    if (!m_server.running()) return;
    ::kill(m_server.pid(), SIGKILL);
    m_server.wait();
  }

 private:
  bool install() {
    if (m_installed) return true;
    Process install(
        {.argv = {"mariadb-install-db", "--no-defaults", "--user=root", "--datadir=" + dir("data"),
                  "--auth-root-authentication-method=normal", "--skip-test-db",
                  "--skip-name-resolve"},
         .out = dir("install.log"),
         .err = dir("install.log")});
    m_installed = install.wait() == 0;
    return m_installed;
  }

  bool answers() const {
    return run({.argv = {"mariadb-admin", "--no-defaults", "-S", dir("mysqld.sock"), "-uroot",
                         "ping"}}) == 0;
  }

  std::string dir(std::string_view name) const { return (m_tmp.path() / name).string(); }

  // Declared first so the server stops before its directory goes.
  TempDir m_tmp;
  Process m_server;
  uint16_t m_port;
  bool m_installed = false;
};

}  // namespace vorn_test
