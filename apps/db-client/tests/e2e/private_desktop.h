#pragma once
// A desktop of the test's own for the journeys: a private session bus with the stand-in portal.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "files.h"
#include "process.h"
#include "temp_dir.h"

namespace db_client::journey {

namespace fs = std::filesystem;

// A session bus of the test's own, with the stand-in portal on it: the program's save dialog and
// its colour-scheme preference talk to these instead of the desktop's.
class PrivateDesktop {
 public:
  PrivateDesktop(const vorn_test::TempDir& dir, const fs::path& save_dir, int color_scheme = 0) {
    const fs::path config = dir.path() / "bus.conf";
    vorn_test::write_file(
        config,
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:path=" +
            (dir.path() / "bus").string() +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
            "</policy></busconfig>\n");
    m_daemon = vorn_test::Process({.argv = {VORN_DBUS_DAEMON, "--config-file=" + config.string(),
                                            "--nofork", "--print-address=1"},
                                   .err = {},
                                   .pipe_out = true});
    m_address = m_daemon.read_line();
    if (m_address.empty()) return;
    m_portal = vorn_test::Process(
        {.argv = {VORN_TEST_PORTAL, save_dir.string(), std::to_string(color_scheme)},
         .env = {{"DBUS_SESSION_BUS_ADDRESS", m_address}, {"QT_QPA_PLATFORM", "offscreen"}},
         .err = dir.path() / "portal.log",
         .pipe_out = true});
    m_ready = m_portal.read_line() == "ready";
  }
  ~PrivateDesktop() {
    m_portal.stop();
    m_daemon.stop();
  }

  bool ready() const { return m_ready; }
  // What a program needs in its environment to use this desktop.
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"DBUS_SESSION_BUS_ADDRESS", m_address}, {"VORN_UI_PORTAL", "1"}};
  }
  // The desktop switches between light (2) and dark (1).
  bool set_color_scheme(int scheme) {
    vorn_test::Process send(
        {.argv = {"dbus-send", "--bus=" + m_address, "--print-reply",
                  "--dest=org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                  "dev.vorn.TestPortal.SetColorScheme", "uint32:" + std::to_string(scheme)}});
    return send.wait_exit(10000) == 0;
  }

 private:
  vorn_test::Process m_daemon;
  vorn_test::Process m_portal;
  std::string m_address;
  bool m_ready = false;
};

}  // namespace db_client::journey
