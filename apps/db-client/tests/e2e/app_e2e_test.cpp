// The real program, started as a user starts it and driven through its automation socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "doc.h"
#include "model.h"
#include "vorn_ui/persist.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "dbc-e2e-XXXXXX").string();
    if (char* made = ::mkdtemp(tmpl.data())) m_path = made;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  const fs::path& path() const { return m_path; }

 private:
  fs::path m_path;
};

class Program {
 public:
  Program(const TempDir& dir, std::vector<std::string> args,
          std::vector<std::pair<std::string, std::string>> env = {})
      : m_socket(dir.path() / "automation.sock"), m_log(dir.path() / "db-client.log") {
    m_pid = ::fork();
    if (m_pid == 0) {
      int fd = ::open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      for (const char* k : {"DB_CLIENT_TABLE", "DB_CLIENT_TAB", "DB_CLIENT_MODAL",
                            "DB_CLIENT_ERROR", "DB_CLIENT_CONFIRM"})
        ::unsetenv(k);
      if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
      ::setenv("VORN_UI_AUTOMATION_SOCKET", m_socket.c_str(), 1);
      ::setenv("VORN_DOC_DIR", (dir.path() / "doc").c_str(), 1);
      ::setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
      ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
      ::setenv("VORN_UI_PORTAL", "0", 1);
      for (auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(DB_CLIENT_BIN)};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(DB_CLIENT_BIN, argv.data());
      ::_exit(127);
    }
  }
  ~Program() {
    if (m_fd >= 0) ::close(m_fd);
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  std::string log() const {
    std::ifstream in(m_log);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  bool connect() {
    for (int i = 0; i < 3000; ++i) {
      int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      std::strncpy(addr.sun_path, m_socket.c_str(), sizeof(addr.sun_path) - 1);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        m_fd = fd;
        return true;
      }
      ::close(fd);
      if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  json request(json j) {
    j["id"] = ++m_next;
    std::string bytes = j.dump() + "\n";
    for (size_t off = 0; off < bytes.size();) {
      ssize_t n = ::send(m_fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return json();
      off += static_cast<size_t>(n);
    }
    while (true) {
      size_t nl = m_in.find('\n');
      if (nl != std::string::npos) {
        json reply = json::parse(m_in.substr(0, nl), nullptr, false);
        m_in.erase(0, nl + 1);
        return reply;
      }
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 20000) <= 0) return json();
      char buf[65536];
      ssize_t n = ::read(m_fd, buf, sizeof buf);
      if (n <= 0) return json();
      m_in.append(buf, static_cast<size_t>(n));
    }
  }

  // The status line's text, after the window has settled.
  std::string status() {
    request({{"op", "wait"}, {"timeout_ms", 10000}});
    json tree = request({{"op", "tree"}})["tree"];
    for (const auto& child : tree.value("children", json::array()))
      if (child.value("id", "") == "db.status") return child.value("label", "");
    return "<no status node>";
  }

 private:
  fs::path m_socket;
  fs::path m_log;
  pid_t m_pid = -1;
  int m_fd = -1;
  std::string m_in;
  int m_next = 0;
};

TEST(DbClientProgram, OpensOnTheQueriedSampleWorkspace) {
  TempDir dir;
  Program app(dir, {});
  ASSERT_TRUE(app.connect()) << app.log();
  json tree = app.request({{"op", "tree"}});
  ASSERT_TRUE(tree.value("ok", false)) << tree.dump();
  EXPECT_EQ(tree["tree"]["label"], "Database Client");
  // The sample query ran before the first frame: its summary is the status.
  std::string status = app.status();
  EXPECT_NE(status.find(" rows \u00B7 "), std::string::npos) << status;
  json size = app.request({{"op", "size"}});
  EXPECT_EQ(size["width"], 1280);
  EXPECT_EQ(size["height"], 800);
}

TEST(DbClientProgram, AnswersOperationsThroughTheInvokeEntry) {
  TempDir dir;
  Program app(dir, {});
  ASSERT_TRUE(app.connect()) << app.log();
  const std::string bad = R"({"ExportCsv":{"connection_id":"nope","result_generation":1}})";
  json reply = app.request(
      {{"op", "invoke"}, {"type", "db_client.operation"}, {"payload", bad}, {"mode", 2}});
  EXPECT_FALSE(reply.value("ok", true));
  EXPECT_EQ(reply.value("error", ""), "invalid database connection id");

  reply = app.request(
      {{"op", "invoke"}, {"type", "db_client.operation"}, {"payload", bad}, {"mode", 0}});
  EXPECT_EQ(reply.value("result", ""), "not_handled");
  reply = app.request(
      {{"op", "invoke"}, {"type", "db_client.operation"}, {"payload", "{"}, {"mode", 2}});
  EXPECT_FALSE(reply.value("ok", true));
  EXPECT_FALSE(reply.value("error", "").empty());
}

TEST(DbClientProgram, EmptyStartIgnoresTheEnvironment) {
  TempDir dir;
  Program app(dir, {"--empty"}, {{"DB_CLIENT_ERROR", "1"}});
  ASSERT_TRUE(app.connect()) << app.log();
  EXPECT_EQ(app.status(), "Ready");
}

TEST(DbClientProgram, ErrorVariableShowsInTheStatus) {
  TempDir dir;
  Program app(dir, {"--status"}, {{"DB_CLIENT_ERROR", ""}});
  ASSERT_TRUE(app.connect()) << app.log();
  EXPECT_EQ(app.status(), "\u2715 Connection refused \u2014 retry when the server is reachable");
}

TEST(DbClientProgram, EmptyStartWorksOnTheSavedConnections) {
  TempDir dir;
  // A saved SQLite connection in the document the program will open.
  auto profile = db_client::new_profile("Saved file", db_client::EngineKind::SQLite);
  profile.file_path = (dir.path() / "saved.sqlite").string();
  {
    auto store = vorn_ui::persist::Store::open_dir(dir.path() / "doc");
    ASSERT_TRUE(store);
    ASSERT_TRUE(db_client::apply_db_action(
        (*store)->doc(), db_client::DbAction(db_client::add_connection_action(profile))));
    ASSERT_TRUE((*store)->flush());
  }
  Program app(dir, {"--empty"});
  ASSERT_TRUE(app.connect()) << app.log();
  const std::string id = profile.id.to_string();
  json reply = app.request({{"op", "invoke"},
                            {"type", "db_client.operation"},
                            {"payload", json{{"Connect", {{"connection_id", id}}}}.dump()},
                            {"mode", 2}});
  ASSERT_EQ(reply.value("result", ""), "handled") << reply.dump();
  EXPECT_EQ(app.status(), "Connected to Saved file");

  reply = app.request(
      {{"op", "invoke"},
       {"type", "db_client.operation"},
       {"payload",
        json{{"RunQuery", {{"connection_id", id}, {"sql", "SELECT 1 UNION SELECT 2"}}}}.dump()},
       {"mode", 2}});
  ASSERT_EQ(reply.value("result", ""), "handled") << reply.dump();
  EXPECT_EQ(app.status().rfind("2 rows \u00B7 ", 0), 0u) << app.status();
}

}  // namespace
