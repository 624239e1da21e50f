// Drives the real gallery binary through its automation socket.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "automation_client.h"
#include "files.h"
#include "temp_dir.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

using vorn_ui::testing::AutomationClient;

// The gallery, started on `socket`, with a client of it.
class Gallery : public AutomationClient {
 public:
  // The gallery process is launched while the base client is built, so it is running before
  // connect() is called.
  Gallery(const fs::path& socket, const fs::path& dir)
      : AutomationClient(socket, launch(socket, dir)) {}

  json tree() { return request({{"op", "tree"}})["tree"]; }
  // Asks the window to become idle within 10 s. Because this is an ASSERT inside a helper, a
  // failure ends only the helper; the test continues afterwards.
  void settle() { ASSERT_EQ(request({{"op", "wait"}, {"timeout_ms", 10000}})["ok"], true); }

 private:
  // The offscreen platform plugin means no display is needed. Both XDG directories point into the
  // temp dir, so state and runtime files stay there. The pid plus a running counter keeps the log
  // names distinct, e.g. gallery-1234-0.log, then gallery-1234-1.log.
  static vorn_ui::testing::Launch launch(const fs::path& socket, const fs::path& dir) {
    static int counter = 0;
    return {.binary = VORN_GALLERY,
            .args = {"--window-size=1000x640"},
            .env = {{"QT_QPA_PLATFORM", "offscreen"},
                    {"VORN_UI_AUTOMATION_SOCKET", socket.string()},
                    {"XDG_STATE_HOME", dir.string()},
                    {"XDG_RUNTIME_DIR", dir.string()}},
            .log = dir / ("gallery-" + std::to_string(::getpid()) + "-" +
                          std::to_string(counter++) + ".log")};
  }
};

// Pre-order search by "id"; a node without an id is read as "", so it matches no real identifier.
const json* find(const json& node, const std::string& id) {
  if (node.value("id", "") == id) return &node;
  if (node.contains("children"))
    for (const auto& c : node["children"])
      if (const json* hit = find(c, id)) return hit;
  return nullptr;
}

// Returns the label of the status element, or "" when the tree has no such element.
std::string status(Gallery& g) {
  json t = g.tree();
  const json* s = find(t, "gallery.status");
  return s ? (*s)["label"].get<std::string>() : "";
}

struct Automation : ::testing::Test {
  vorn_test::TempDir tmp;
  fs::path dir = tmp.path();
  std::unique_ptr<Gallery> g;
  void SetUp() override {
    g = std::make_unique<Gallery>(dir / "gallery.sock", dir);
    // On a failed connect the gallery's log is printed to show why.
    ASSERT_TRUE(g->connect()) << g->log();
  }
  void TearDown() override {
    g.reset();
  }
};

TEST_F(Automation, TreeSemanticActionsPointerAndKeyEventsDriveTheWindow) {
  g->settle();
  json tree = g->tree();
  EXPECT_EQ(tree["role"], "window");
  EXPECT_EQ(tree["label"], "Widget gallery");
  const json* neutral = find(tree, "gallery.button.neutral");
  ASSERT_NE(neutral, nullptr);
  EXPECT_EQ((*neutral)["role"], "button");
  ASSERT_NE(find(tree, "gallery.empty.action"), nullptr);

  // The request's id is echoed back. "handled" is true for an existing target and false for an
  // unknown one, as the next request checks.
  json r = g->request({{"id", 7}, {"op", "action"}, {"target", "gallery.button.primary"}});
  EXPECT_EQ(r["id"], 7);
  EXPECT_EQ(r["handled"], true);
  g->settle();
  EXPECT_EQ(status(*g), "Primary pressed");
  EXPECT_EQ(g->request({{"op", "action"}, {"target", "no.such.element"}})["handled"], false);

  // A click at the button's centre, in logical pixels.
  auto b = (*neutral)["bounds"];
  // The centre is the average of the two corners. For example, bounds [10,20,110,60] give (60,40).
  double cx = (b[0].get<double>() + b[2].get<double>()) / 2;
  double cy = (b[1].get<double>() + b[3].get<double>()) / 2;
  EXPECT_EQ(g->request({{"op", "pointer"}, {"type", "move"}, {"x", cx}, {"y", cy}})["ok"], true);
  g->request({{"op", "pointer"}, {"type", "press"}, {"x", cx}, {"y", cy}});
  g->request({{"op", "pointer"}, {"type", "release"}, {"x", cx}, {"y", cy}});
  g->settle();
  EXPECT_EQ(status(*g), "Neutral pressed");

  // Keyboard: Ctrl+B toggles the navigator; the context menu by keys.
  EXPECT_EQ((*find(g->tree(), "gallery.flap.toggle"))["pressed"], true);
  g->request({{"op", "key"}, {"key", "b"}, {"modifiers", {"control"}}});
  g->settle();
  // A pressed flag that turns off disappears from the node instead of becoming false.
  EXPECT_FALSE(find(g->tree(), "gallery.flap.toggle")->contains("pressed"));
  g->request({{"op", "action"}, {"target", "gallery.menu.open"}});
  g->settle();
  ASSERT_NE(find(g->tree(), "gallery.menu.decrease"), nullptr);
  g->request({{"op", "key"}, {"key", "ArrowDown"}});
  g->request({{"op", "key"}, {"key", "Enter"}});
  g->settle();
  EXPECT_EQ(find(g->tree(), "gallery.menu"), nullptr) << "the menu closed";
  EXPECT_EQ((*find(g->tree(), "gallery.value"))["label"], "Value -1");

  g->request({{"op", "action"}, {"target", "gallery.empty.action"}});
  g->settle();
  EXPECT_EQ(status(*g), "Empty-state action");
}

TEST_F(Automation, WaitCoversWorkInFlightAndInvokeReachesTheOperationHandler) {
  g->request({{"op", "action"}, {"target", "gallery.work"}});
  // busy is already true in the reply straight after the action; the following wait lasts until
  // the task finishes and busy is gone.
  EXPECT_EQ((*find(g->tree(), "gallery.work"))["busy"], true);
  g->settle();
  EXPECT_EQ(status(*g), "Task finished");
  EXPECT_FALSE(find(g->tree(), "gallery.work")->contains("busy"));

  json ok = g->request({{"op", "invoke"},
                        {"type", "gallery.status"},
                        {"payload", R"({"text":"Set from a script"})"},
                        {"mode", 2}});
  EXPECT_EQ(ok["result"], "handled");
  g->settle();
  EXPECT_EQ(status(*g), "Set from a script");
  // Without waiting for the status bubble's fade, the new state is there all the same.
  g->request({{"op", "invoke"}, {"type", "gallery.status"}, {"payload", R"({"text":"Quick"})"}});
  // The "Quick" invoke omits "mode" and still applies. A wait with animations false returns
  // without waiting for the status fade.
  EXPECT_EQ(g->request({{"op", "wait"}, {"animations", false}})["ok"], true);
  EXPECT_EQ(status(*g), "Quick");
  EXPECT_EQ(g->request({{"op", "invoke"}, {"type", "other.type"}, {"payload", "{}"}})["result"],
            "not_handled");
  json bad = g->request({{"op", "invoke"}, {"type", "gallery.status"}, {"payload", "[1]"}});
  EXPECT_EQ(bad["ok"], false);
  EXPECT_EQ(bad["error"], "payload must be {\"text\": string}");
  // With mode 0 the handler reports not_handled and the status stays unchanged.
  EXPECT_EQ(g->request({{"op", "invoke"},
                        {"type", "gallery.status"},
                        {"payload", R"({"text":"Never"})"},
                        {"mode", 0}})["result"],
            "not_handled");
  EXPECT_EQ(status(*g), "Quick");
}

TEST_F(Automation, ScreenshotWritesAPngOfTheWindow) {
  g->settle();
  fs::path png = dir / "shot.png";
  json r = g->request({{"op", "screenshot"}, {"path", png.string()}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  // The picture size matches --window-size. More than 8000 bytes, starting with the PNG signature,
  // means a drawn image was written.
  EXPECT_EQ(r["width"], 1000);
  EXPECT_EQ(r["height"], 640);
  std::string bytes = vorn_test::read_file(png);
  ASSERT_GT(bytes.size(), 8000u) << "a real picture, not a blank one";
  EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // A path inside a directory that does not exist gives ok false.
  json fail = g->request({{"op", "screenshot"}, {"path", (dir / "missing/dir/x.png").string()}});
  EXPECT_EQ(fail["ok"], false);
}

TEST_F(Automation, MalformedRequestsGetErrorsAndNeverStallTheWindow) {
  struct Case {
    std::string line;
    std::string error;
  } cases[] = {
      {"not json", "malformed JSON"},
      {"[1,2]", "request must be a JSON object"},
      {"{}", "missing \"op\""},
      {R"({"op":5})", "missing \"op\""},
      {R"({"op":"fly"})", "unknown op: fly"},
      {R"({"op":"pointer","type":"press"})", "pointer events need numeric \"x\" and \"y\""},
      {R"({"op":"pointer","type":"hover","x":1,"y":1})",
       "pointer \"type\" must be move, press, release, click or leave"},
      {R"({"op":"pointer","type":"press","x":1,"y":1,"button":"fourth"})", "unknown button"},
      {R"({"op":"key"})", "missing \"key\""},
      {R"({"op":"key","key":"NotAKey"})", "unknown key: NotAKey"},
      {R"({"op":"key","key":"a","modifiers":"control"})", "modifiers must be an array of names"},
      {R"({"op":"key","key":"a","modifiers":["hyper"]})", "unknown modifier: hyper"},
      {R"({"op":"action"})", "missing \"target\""},
      {R"({"op":"action","target":"x","kind":"explode"})", "unknown action kind: explode"},
      {R"({"op":"wheel","x":"a","y":1})", "wheel events need numeric \"x\" and \"y\""},
      {R"({"op":"wheel","x":1,"y":1,"kind":"inches"})", "wheel \"kind\" must be lines or pixels"},
      {R"({"op":"screenshot"})", "missing \"path\""},
      {R"({"op":"invoke"})", "missing \"type\""},
  };
  // Each malformed line gets exactly one reply carrying its error, so the requests stay paired
  // with their replies. A non-string "op" counts as missing.
  for (const auto& c : cases) {
    g->write_raw(c.line + "\n");
    json r = json::parse(g->read_line(), nullptr, false);
    ASSERT_FALSE(r.is_discarded()) << c.line;
    EXPECT_EQ(r["ok"], false) << c.line;
    EXPECT_EQ(r["error"], c.error) << c.line;
  }
  // Oversized lines are refused and dropped; split and batched requests still work.
  g->write_raw(std::string(1 << 21, 'x'));
  EXPECT_EQ(json::parse(g->read_line())["error"], "request line too long");
  g->write_raw("\n{\"op\":\"si");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  g->write_raw("ze\",\"id\":1}\n{\"op\":\"size\",\"id\":2}\n");
  EXPECT_EQ(json::parse(g->read_line())["id"], 1);
  EXPECT_EQ(json::parse(g->read_line())["id"], 2);
  // Invalid UTF-8 in a request is an error reply, not a crash.
  g->write_raw("{\"op\":\"\xff\"}\n");
  EXPECT_EQ(json::parse(g->read_line())["ok"], false);

  // A client that leaves while its wait is pending does not take the window down.
  g->request({{"op", "action"}, {"target", "gallery.work"}});
  {
    AutomationClient other_client(dir / "gallery.sock");
    ASSERT_TRUE(other_client.connect());
    other_client.write_raw(R"({"op":"wait","timeout_ms":5000})"
                           "\n");
  }  // closed before the answer
  g->settle();
  EXPECT_EQ(status(*g), "Task finished");
}

TEST_F(Automation, TheSocketIsOwnerOnlyAndForeignOrBusyPathsAreRefused) {
  struct stat st {};
  ASSERT_EQ(::stat((dir / "gallery.sock").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  // The socket is readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A path that is not a socket is left alone.
  fs::path file = dir / "not-a-socket";
  vorn_test::write_file(file, "keep me");
  // Pointed at a regular file, the gallery exits with 1, logs the refusal and leaves the file as
  // it was.
  Gallery refused(file, dir);
  EXPECT_EQ(refused.wait_exit(10000), 1);
  EXPECT_NE(refused.log().find("refusing automation socket path"), std::string::npos)
      << refused.log();
  EXPECT_EQ(vorn_test::read_file(file), "keep me");

  // The live socket of another window is not stolen.
  Gallery busy(dir / "gallery.sock", dir);
  EXPECT_EQ(busy.wait_exit(10000), 1);
  EXPECT_NE(busy.log().find("in use"), std::string::npos) << busy.log();
  EXPECT_EQ(g->request({{"op", "size"}})["ok"], true);

  // Terminated, the program ends its loop normally and removes its socket.
  EXPECT_EQ(g->terminate(), 0);
  EXPECT_FALSE(fs::exists(dir / "gallery.sock"));
}

}  // namespace
