#pragma once
// One window of the real program for the journeys: started as a person starts it (headless unless
// QT_QPA_PLATFORM says otherwise), driven through its automation socket by element identifiers,
// keys and pointer presses, and read back through its accessibility tree.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "automation_client.h"
#include "files.h"
#include "temp_dir.h"

namespace db_client::journey {

using nlohmann::json;
namespace fs = std::filesystem;

struct WindowOptions {
  std::vector<std::string> args = {};
  std::vector<std::pair<std::string, std::string>> env = {};
  std::string name = "window";                     // socket and log names inside the test's folder
  std::optional<fs::path> doc_dir = std::nullopt;  // default: the test folder's "doc"
};

class Window {
 public:
  Window(const vorn_test::TempDir& dir, const WindowOptions& options)
      : m_client(dir.path() / (options.name + ".sock"), launch(dir, options)) {}

  bool connect() { return m_client.connect(30000); }
  std::string log() const { return m_client.log(); }
  int terminate() { return m_client.terminate(); }

  json request(json j, int timeout_ms = 20000) {
    j["id"] = ++m_next;
    return m_client.request(j, timeout_ms);
  }
  // Until nothing is pending: no frame to draw, no worker command in flight. The status bubble's
  // fade is not waited for: it holds for seconds and changes nothing the journeys read.
  bool wait(int timeout_ms = 15000) {
    return request({{"op", "wait"}, {"timeout_ms", timeout_ms}, {"animations", false}})
        .value("ok", false);
  }
  json tree() { return request({{"op", "tree"}})["tree"]; }
  std::optional<json> node(const std::string& id) { return find(tree(), id); }
  bool act(const std::string& target, const std::string& kind = "activate",
           std::optional<std::string> text = std::nullopt) {
    json r = {{"op", "action"}, {"target", target}, {"kind", kind}};
    if (text) r["text"] = *text;
    return request(r).value("handled", false);
  }
  void key(const std::string& name, std::vector<std::string> modifiers = {}) {
    request({{"op", "key"}, {"key", name}, {"modifiers", modifiers}});
  }
  void type(const std::string& text) { request({{"op", "text"}, {"text", text}}); }
  void click(double x, double y) {
    request({{"op", "pointer"}, {"type", "click"}, {"x", x}, {"y", y}});
  }
  // Bounds in the tree are [x0, y0, x1, y1].
  static double edge(const json& node, size_t i) { return node["bounds"][i].get<double>(); }
  void click(const json& node) {
    click((edge(node, 0) + edge(node, 2)) / 2, (edge(node, 1) + edge(node, 3)) / 2);
  }
  // An operation of the program, as the action framework would send it (handled, or the error).
  std::string invoke(const json& operation) {
    json reply = request({{"op", "invoke"},
                          {"type", "db_client.operation"},
                          {"payload", operation.dump()},
                          {"mode", 2}});
    return reply.value("ok", false) ? reply.value("result", "") : reply.value("error", "?");
  }
  std::string label(const std::string& id) {
    auto n = node(id);
    return n ? n->value("label", "") : "<no " + id + ">";
  }
  std::string status() {
    wait();
    return label("db.status");
  }
  std::string results_summary() {
    wait();
    auto n = node("db.query-results");
    return n ? n->value("value", "") : "<no results>";
  }
  // The editor's text through the tree, as a screen reader reads it.
  std::string editor_text() {
    auto n = node("db.editor.sql");
    return n ? n->value("value", "") : "<no editor>";
  }
  void set_editor(const std::string& sql) { EXPECT_TRUE(act("db.editor.sql", "set_value", sql)); }
  // A PNG of the window; also kept for a person to look at when DBC_E2E_SHOTS names a folder.
  std::string screenshot(const fs::path& path) {
    request({{"op", "screenshot"}, {"path", path.string()}});
    if (const char* dir = std::getenv("DBC_E2E_SHOTS"))
      fs::copy_file(path, fs::path(dir) / path.filename(), fs::copy_options::overwrite_existing);
    return vorn_test::read_file(path);
  }

  // Depth first, by element identifier.
  static std::optional<json> find(const json& node, const std::string& id) {
    if (node.value("id", "") == id) return node;
    for (const auto& child : node.value("children", json::array()))
      if (auto hit = find(child, id)) return hit;
    return std::nullopt;
  }
  // Depth first, by role and label.
  static std::optional<json> find_labelled(const json& node, const std::string& label) {
    if (node.value("label", "") == label) return node;
    for (const auto& child : node.value("children", json::array()))
      if (auto hit = find_labelled(child, label)) return hit;
    return std::nullopt;
  }

  // Polls `pred` on the tree until it holds (true) or `ms` pass (false); each poll is a request
  // the window must answer, so a frozen window fails here.
  template <class Pred>
  bool until(Pred pred, int ms = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      json t = request({{"op", "tree"}}, 5000);
      if (!t.value("ok", false)) return false;
      if (pred(t["tree"])) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return false;
  }

 private:
  static vorn_ui::testing::Launch launch(const vorn_test::TempDir& dir, const WindowOptions& o) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    fs::path doc = o.doc_dir.value_or(dir.path() / "doc");
    std::vector<std::pair<std::string, std::string>> env{
        {"QT_QPA_PLATFORM", platform ? platform : "offscreen"},
        {"VORN_UI_AUTOMATION_SOCKET", (dir.path() / (o.name + ".sock")).string()},
        {"VORN_DOC_DIR", doc.string()},
        {"XDG_STATE_HOME", dir.path().string()},
        {"XDG_DATA_HOME", dir.path().string()},
        {"XDG_RUNTIME_DIR", dir.path().string()},
        {"VORN_UI_PORTAL", "0"},
    };
    // The test's own values replace the defaults (the first of two equal names would win).
    std::erase_if(env, [&](const auto& kv) {
      for (const auto& [k, v] : o.env)
        if (k == kv.first) return true;
      return false;
    });
    env.insert(env.end(), o.env.begin(), o.env.end());
    return {.binary = DB_CLIENT_BIN,
            .args = o.args,
            .env = std::move(env),
            .unset = {"DB_CLIENT_TABLE", "DB_CLIENT_TAB", "DB_CLIENT_MODAL", "DB_CLIENT_ERROR",
                      "DB_CLIENT_CONFIRM", "VORN_UI_THEME"},
            .log = dir.path() / (o.name + ".log")};
  }

  vorn_ui::testing::AutomationClient m_client;
  int m_next = 0;
};

inline std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace db_client::journey
