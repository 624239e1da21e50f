// The window while the database works, in one run (a small main):
//   - running_cpu: the real program's open window (under Xvfb on VORN_BENCH_DISPLAY, default
//     :89) for 10 s while a 30-second statement runs on PostgreSQL (pg_sleep, so the server and
//     the worker sleep too): the process's CPU time over wall time, and the frames it drew.
//     Target under 1 %.
//   - drain_frames: frames of the workspace, drawn on input at 60 Hz by the root widget straight
//     into the painter back end at 1280×800, while a 1,000,000-row statement drains on the worker
//     and until its answer is shown; per engine (PostgreSQL, MariaDB): p50, p99 and the slowest
//     frame. Target p99 under 16 ms.
// Needs the DBC_PG_* and DBC_MYSQL_* variables of scripts/lib/servers (an engine without them is
// skipped); bench/responsiveness.sh starts throwaway servers and runs this.
// Usage: responsiveness [running_cpu|drain_frames]...
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "automation_client.h"
#include "font_text_renderer.h"
#include "peer_client.h"
#include "qt_scene.h"
#include "temp_dir.h"
#include "views/app.h"
#include "vorn_ui/frame_driver.h"
#include "x11_probe.h"

namespace {

using namespace bench_util;
using nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

// Connection settings of one test server, read from environment variables that share a prefix such
// as DBC_PG_. The port stays text because the form takes it as typed; only profile() parses it.
struct Server {
  std::string engine;  // as the form's engine chips name it
  std::string host, port, user, password, database;

  // Returns nothing when <prefix>HOST is empty or unset, which is how an engine without a server
  // gets skipped. The other variables may still be empty and are taken as they are.
  static std::optional<Server> from_env(const std::string& engine, const std::string& prefix) {
    if (env((prefix + "HOST").c_str()).empty()) return std::nullopt;
    return Server{engine,
                  env((prefix + "HOST").c_str()),
                  env((prefix + "PORT").c_str()),
                  env((prefix + "USER").c_str()),
                  env((prefix + "PASSWORD").c_str()),
                  env((prefix + "DATABASE").c_str())};
  }
  db_client::ConnectionProfile profile() const {
    // Only the exact text "mysql" selects MySQL. Every other engine name, "postgres" included,
    // yields a PostgreSQL profile.
    auto kind =
        engine == "mysql" ? db_client::EngineKind::MySQL : db_client::EngineKind::PostgreSQL;
    auto p = db_client::new_profile("Bench " + engine, kind);
    p.host = host;
    // std::stoi throws on an empty or non-numeric port, so a server with a HOST but no PORT stops
    // the run here.
    p.port = static_cast<uint16_t>(std::stoi(port));
    p.user = user;
    p.password = password;
    p.database = database;
    return p;
  }
};

// ---- running_cpu ----

class Program {
 public:
  // The socket path goes both to the client and to the child as VORN_UI_AUTOMATION_SOCKET, so both
  // sides meet on it. The state, data and runtime directories all point into the temporary
  // directory. The listed DB_CLIENT_* variables are removed from the child's environment.
  Program(const vorn_test::TempDir& dir, const std::string& display)
      : m_client(dir.path() / "automation.sock",
                 {.binary = DB_CLIENT_BIN,
                  .args = {},
                  .env = {{"DISPLAY", display},
                          {"QT_QPA_PLATFORM", "xcb"},
                          {"VORN_UI_AUTOMATION_SOCKET", (dir.path() / "automation.sock").string()},
                          {"VORN_DOC_DIR", (dir.path() / "doc").string()},
                          {"XDG_STATE_HOME", dir.path().string()},
                          {"XDG_DATA_HOME", dir.path().string()},
                          {"XDG_RUNTIME_DIR", dir.path().string()},
                          {"VORN_UI_PORTAL", "0"}},
                  .unset = {"DB_CLIENT_TABLE", "DB_CLIENT_TAB", "DB_CLIENT_MODAL",
                            "DB_CLIENT_ERROR", "DB_CLIENT_CONFIRM"},
                  .log = dir.path() / "db-client.log"}) {}

  bool connect() { return m_client.connect(30000); }
  // Stamps every request with a fresh id (1, 2, 3 …) before sending it with a 40000 timeout.
  json request(json j) {
    j["id"] = ++m_next;
    return m_client.request(j, 40000);
  }
  // Types text into one field of the open modal, addressed as db.modal.field:<field>.
  void set(const std::string& field, const std::string& text) {
    request({{"op", "action"},
             {"target", "db.modal.field:" + field},
             {"kind", "set_value"},
             {"text", text}});
  }
  // Depth-first search for the first node whose id starts with prefix and that is also marked
  // selected. An unselected match is passed over, but its children are still searched.
  static std::optional<json> find_prefix(const json& node, const std::string& prefix) {
    if (node.value("id", "").starts_with(prefix) && node.value("selected", false)) return node;
    for (const auto& child : node.value("children", json::array()))
      if (auto hit = find_prefix(child, prefix)) return hit;
    return std::nullopt;
  }
  // Fetches the whole tree and returns the label of the first db.status node with a non-empty
  // label. It returns an empty string when there is none.
  std::string status() {
    std::function<std::string(const json&)> walk = [&](const json& n) -> std::string {
      if (n.value("id", "") == "db.status") return n.value("label", "");
      for (const auto& c : n.value("children", json::array()))
        if (auto s = walk(c); !s.empty()) return s;
      return "";
    };
    return walk(request({{"op", "tree"}})["tree"]);
  }
  // The program's frame counter from a stats request, or 0 when the field is absent. Callers
  // subtract two readings.
  uint64_t frames() { return request({{"op", "stats"}}).value("frames", uint64_t{0}); }
  int pid() const { return m_client.pid(); }

 private:
  vorn_ui::testing::AutomationClient m_client;
  int m_next = 0;
};

// Adds the server through the new-connection form and waits for the answer.
bool connect_through_form(Program& app, const Server& s) {
  // The form gets up to 5000 to appear, then is filled and saved. The loop then polls up to 200
  // times, each poll a wait of up to 15000 plus a 50 ms pause, until the status names the saved
  // connection.
  app.request({{"op", "action"}, {"target", "db.new-connection"}, {"kind", "activate"}});
  app.request({{"op", "wait"}, {"timeout_ms", 5000}});
  app.set("name", "Bench server");
  app.set("host", s.host);
  app.set("port", s.port);
  app.set("database", s.database);
  app.set("user", s.user);
  app.set("password", s.password);
  app.request({{"op", "action"}, {"target", "db.modal.save"}, {"kind", "activate"}});
  for (int i = 0; i < 200; ++i) {
    app.request({{"op", "wait"}, {"timeout_ms", 15000}});
    if (app.status().find("Connected to Bench server") != std::string::npos) return true;
    sleep_ms(50);
  }
  return false;
}

void running_cpu() {
  auto pg = Server::from_env("postgres", "DBC_PG_");
  // Each missing prerequisite prints a skip line and returns, so the other part can still run.
  if (!pg) return (void)std::printf("running_cpu: skipped (DBC_PG_* not set)\n");
  if (::access("/usr/bin/Xvfb", X_OK) != 0)
    return (void)std::printf("running_cpu: skipped (Xvfb is not installed)\n");
  std::string display = bench_display_name(":89");
  // An existing X socket for the display means something already serves it, so the part refuses to
  // share it.
  if (std::filesystem::exists(x11_socket(display)))
    return (void)std::printf("running_cpu: skipped (%s in use; set VORN_BENCH_DISPLAY)\n",
                             display.c_str());
  vorn_test::Process xvfb = start_xvfb(display);
  vorn_test::TempDir dir;
  // The Xvfb process and the temporary directory are declared first. They are therefore destroyed
  // after the program when the function returns.
  Program app(dir, display);
  if (!app.connect() || !connect_through_form(app, *pg)) {
    std::printf("running_cpu: the program did not connect (%s)\n", app.status().c_str());
    return;
  }
  // The selected db.connection:<id> node is taken as the connection the form created. Its id minus
  // the prefix is the connection_id that RunQuery needs.
  auto node = Program::find_prefix(app.request({{"op", "tree"}})["tree"], "db.connection:");
  if (!node) return (void)std::printf("running_cpu: no active connection in the tree\n");
  std::string id = node->value("id", "").substr(std::string("db.connection:").size());
  json run{{"RunQuery", {{"connection_id", id}, {"sql", "SELECT pg_sleep(30)"}}}};
  // pg_sleep(30) outlasts the 3 s settle plus the 10 s measurement, so the statement should still
  // be running throughout the sample.
  app.request(
      {{"op", "invoke"}, {"type", "db_client.operation"}, {"payload", run.dump()}, {"mode", 2}});
  // The status bubble's fade after the click settles first.
  sleep_ms(3000);
  // Frames and CPU time are read at both ends of the same window, and wall time is measured rather
  // than assumed. For example, 0.05 s of CPU over 10.02 s prints 0.50 %.
  uint64_t frames_before = app.frames();
  double before = vorn_test::cpu_seconds(app.pid());
  auto t0 = SteadyClock::now();
  sleep_ms(10000);
  double used = vorn_test::cpu_seconds(app.pid()) - before;
  double wall = std::chrono::duration<double>(SteadyClock::now() - t0).count();
  uint64_t frames = app.frames() - frames_before;
  std::string status = app.status();
  // A status without "working" means the statement ended inside the window, so the printed line is
  // flagged.
  bool running = status.find("working") != std::string::npos;
  std::printf("running_cpu: %.2f %% CPU over %.1f s, %llu frames (%.1f/s)%s; target < 1 %%\n",
              100.0 * used / wall, wall, static_cast<unsigned long long>(frames), frames / wall,
              running ? "" : " [the statement was no longer running]");
  xvfb.stop();
}

// ---- drain_frames ----

QGuiApplication& qt_app() {
  // Qt keeps the argc and argv it is handed, so they are statics that live as long as the
  // application.
  static int argc = 1;
  static char arg0[] = "responsiveness";
  static char* argv[] = {arg0, nullptr};
  // Offscreen is only a default; a QT_QPA_PLATFORM set by the caller is kept.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Never destroyed: tearing it down from exit handlers races Qt's own thread-local cleanup.
  static QGuiApplication* a = std::make_unique<QGuiApplication>(argc, argv).release();
  return *a;
}

std::string million_rows(const std::string& engine) {
  // Both statements yield 1,000,000 rows of the same four columns (integer, text, decimal,
  // boolean). MariaDB takes them from its seq_1_to_1000000 sequence table, PostgreSQL from
  // generate_series.
  if (engine == "mysql")
    return "SELECT seq, CONCAT('row ', seq, ' of a long result'), seq * 1.5, seq % 7 = 0 "
           "FROM seq_1_to_1000000";
  return "SELECT g, 'row ' || g || ' of a long result', g * 1.5, g % 7 = 0 "
         "FROM generate_series(1, 1000000) g";
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

void drain_frames(const Server& server, vorn_ui::FontTextRenderer& fonts) {
  auto app = db_client::DbClientApp::make(db_client::StartMode::Default, {}, 1280,
                                          db_client::DocumentSource::from(nullptr));
  app->state().add_connection(server.profile());
  // Blocks until the connection attempt has been applied, so connected and status below reflect
  // its outcome.
  app->session().wait_and_apply();
  if (!app->session().connected)
    return (void)std::printf("drain_frames %s: no connection (%s)\n", server.engine.c_str(),
                             app->session().status.text.c_str());
  // The driver reads time through the given function, here the real clock.
  vorn_ui::FrameDriver driver(*app, fonts, vorn_ui::Theme::default_theme(),
                              [] { return vorn_ui::Clock::now(); });
  driver.resize({1280, 800});
  QImage image(1280, 800, QImage::Format_RGB32);
  // Every frame paints into the same image. The painter ends when it goes out of scope at the end
  // of the lambda.
  auto frame = [&] {
    QPainter p(&image);
    vorn_ui::QtScene scene(p, fonts);
    driver.frame(scene);
  };
  // One untimed frame is drawn before the query starts. The grid's centre is then read from the
  // layout as the point all input aims at.
  frame();
  vorn_ui::Point over = app->layout().query_grid.center();
  // Generation before run_sql. The first frame that sees a larger value is recorded as the one
  // that applied the answer.
  uint64_t generation = app->session().query_generation;
  app->session().run_sql(million_rows(server.engine));

  std::vector<double> ms;
  std::optional<double> answer_ms;  // the frame that applied the answer and rebuilt the grid
  auto started = SteadyClock::now();
  auto next = started;
  int after = 0;
  // Stops once 30 frames have been drawn with no statement running, or after 120 s. next advances
  // by 16667 µs from the start, so after a slow frame the next one follows at once rather than the
  // schedule shifting.
  for (int i = 0; after < 30 && SteadyClock::now() - started < std::chrono::seconds(120); ++i) {
    next += std::chrono::microseconds(16667);
    std::this_thread::sleep_until(next);
    // Only input dispatch and drawing fall inside the timed span. On i = 0, 3, 6 … the wheel delta
    // is −3, +3, −3 in turn; the other frames move the pointer within a 40×25 box from the grid's
    // centre.
    auto t0 = SteadyClock::now();
    // A pointer moving over the grid, then a wheel step down and back up.
    if (i % 3 == 0)
      driver.dispatch(
          vorn_ui::Wheel{over, vorn_ui::WheelKind::Lines, 0, i % 6 == 0 ? -3.0 : 3.0, {}});
    else
      driver.dispatch(vorn_ui::PointerMove{{over.x + (i % 40), over.y + (i % 25)}, {}});
    frame();
    ms.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count());
    if (!answer_ms && app->session().query_generation > generation) answer_ms = ms.back();
    // after counts frames drawn while no statement runs, whether or not they are consecutive.
    if (!app->session().running) ++after;
  }
  double wall = std::chrono::duration<double>(SteadyClock::now() - started).count();
  bool shown = answer_ms.has_value();
  // percentile(ms, 1.0) is the slowest frame. The answer's frame prints as 0, with a flag, when no
  // frame saw the new generation.
  std::printf(
      "drain_frames %s: %zu frames over %.1f s: p50 %.2f ms, p99 %.2f ms, max %.2f ms, the "
      "answer's frame %.2f ms%s; target p99 < 16 ms\n",
      server.engine.c_str(), ms.size(), wall, percentile(ms, 0.5), percentile(ms, 0.99),
      percentile(ms, 1.0), answer_ms.value_or(0), shown ? "" : " [the result never arrived]");
}

void drain_frames() {
  // The Qt application is created before the font renderer and before any painting.
  qt_app();
  auto fonts = vorn_ui::FontTextRenderer::create();
  if (!fonts) return (void)std::printf("drain_frames: %s\n", fonts.error().c_str());
  // PostgreSQL first, then MariaDB through the DBC_MYSQL_ variables. Each gets its own app and
  // connection.
  for (auto [engine, prefix] : {std::pair{"postgres", "DBC_PG_"}, {"mysql", "DBC_MYSQL_"}}) {
    auto server = Server::from_env(engine, prefix);
    if (!server) {
      std::printf("drain_frames %s: skipped (%s* not set)\n", engine, prefix);
      continue;
    }
    drain_frames(*server, **fonts);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Each argument names one part, run in the given order, so a part can be repeated. With no
  // arguments, both parts run.
  std::vector<std::string> parts(argv + 1, argv + argc);
  if (parts.empty()) parts = {"running_cpu", "drain_frames"};
  for (const auto& p : parts) {
    if (p == "running_cpu")
      running_cpu();
    else if (p == "drain_frames")
      drain_frames();
    else
      std::fprintf(stderr, "unknown part %s\n", p.c_str());
    // Flushed after each part so its lines come out before the next part starts, even when stdout
    // is a pipe.
    std::fflush(stdout);
  }
  return 0;
}
