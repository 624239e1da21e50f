// The journeys a newcomer takes through the real program in the first hour, each driven through
// the automation socket and checked on what the window shows: its accessibility tree, its status
// line and, where a picture is the point, its screenshots.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "journey.h"
#include "private_desktop.h"

namespace db_client::journey {
namespace {

constexpr std::string_view kRowsMark = " rows \u00b7 ";

// The command palette through the keyboard, as a person drives it.
class Palette {
 public:
  explicit Palette(Window& w) : m_w(w) {}
  void key(const std::string& name, std::vector<std::string> modifiers = {}) {
    m_w.key(name, std::move(modifiers));
    m_w.wait();
  }
  void open() { key("k", {"control"}); }
  void type(std::string_view text) {
    for (char c : text) key(c == ' ' ? std::string("Space") : std::string(1, c));
  }
  std::vector<std::pair<std::string, std::string>> results() {
    std::vector<std::pair<std::string, std::string>> out;
    auto list = m_w.node("vorn.palette.results");
    if (!list) return out;
    for (const auto& item : list->value("children", json::array()))
      out.emplace_back(item.value("label", ""), item.value("description", ""));
    return out;
  }
  // Moves to the first result with this title (and detail prefix) and chooses it.
  bool choose(std::string_view title, std::string_view detail_prefix = "") {
    auto rs = results();
    for (size_t i = 0; i < rs.size(); ++i) {
      if (rs[i].first != title || !rs[i].second.starts_with(detail_prefix)) continue;
      for (size_t k = 0; k < i; ++k) key("Down");
      key("Return");
      return true;
    }
    return false;
  }
  // Right arrow at the end of the query: every action of the selected result, instead of its
  // default one.
  void show_actions() { key("Right"); }
  bool is_open() { return m_w.node("vorn.palette").has_value(); }
  // Escape leaves a message for the search, and the search for the window.
  void close() {
    for (int i = 0; i < 3 && is_open(); ++i) key("Escape");
  }

 private:
  Window& m_w;
};

// The red, green and blue of a PNG's top-left pixel: the first pixel of the first row reads the
// same under every PNG filter, so inflating the start of the image data is enough.
std::array<int, 3> top_left_pixel(const std::string& png) {
  std::string idat;
  for (size_t at = 8; at + 8 <= png.size();) {
    uint32_t len = (uint8_t(png[at]) << 24) | (uint8_t(png[at + 1]) << 16) |
                   (uint8_t(png[at + 2]) << 8) | uint8_t(png[at + 3]);
    std::string type = png.substr(at + 4, 4);
    if (type == "IDAT") idat += png.substr(at + 8, len);
    at += 12 + len;
  }
  unsigned char out[8] = {};
  z_stream z{};
  inflateInit(&z);
  z.next_in = reinterpret_cast<Bytef*>(idat.data());
  z.avail_in = static_cast<uInt>(idat.size());
  z.next_out = out;
  z.avail_out = sizeof out;
  inflate(&z, Z_SYNC_FLUSH);
  inflateEnd(&z);
  return {out[1], out[2], out[3]};  // after the row's filter byte
}

bool is_dark(const std::array<int, 3>& rgb) { return rgb[0] + rgb[1] + rgb[2] < 3 * 128; }

// 1. The sample workspace: each of the five snippets runs, a column sorts, and `albums` shows on
// the Data and Structure tabs.
TEST(Journey, SampleWorkspaceSnippetsSortAndAlbumsTabs) {
  vorn_test::TempDir dir;
  Window w(dir, {});
  ASSERT_TRUE(w.connect()) << w.log();
  EXPECT_NE(w.status().find(kRowsMark), std::string::npos) << w.status();
  std::vector<std::string> texts;
  for (int k = 0; k < 5; ++k) {
    ASSERT_TRUE(w.act("db.query.snippets"));
    w.wait();
    json button = *w.node("db.query.snippets");
    w.click(Window::edge(button, 0) + 40, Window::edge(button, 3) + 2 + 28 * k + 14);  // row k
    w.wait();
    texts.push_back(w.editor_text());
    ASSERT_TRUE(w.act("db.query.run"));
    std::string status = w.status();
    EXPECT_NE(status.find(kRowsMark), std::string::npos) << "snippet " << k << ": " << status;
  }
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end()) << "five different snippets";

  // Sorting reorders what the grid shows and keeps the result.
  w.set_editor("SELECT track_id, name FROM tracks");
  ASSERT_TRUE(w.act("db.query.run"));
  const std::string before_status = w.status();
  json grid = *w.node("db.query-results");
  std::string unsorted = w.screenshot(dir.path() / "journey1-unsorted.png");
  w.click(Window::edge(grid, 0) + 60, Window::edge(grid, 1) + 15);  // the first header cell
  w.wait();
  std::string sorted = w.screenshot(dir.path() / "journey1-sorted.png");
  EXPECT_NE(unsorted, sorted) << "the rows moved";
  EXPECT_EQ(w.status(), before_status);
  EXPECT_TRUE(w.results_summary().starts_with("15 rows")) << w.results_summary();

  // albums on the Data and Structure tabs.
  ASSERT_TRUE(w.act(std::string("db.table:main") + '\0' + "albums"));
  ASSERT_TRUE(w.act("db.tab:data"));
  w.wait();
  EXPECT_TRUE(w.node("db.tab:data")->value("selected", false));
  EXPECT_EQ(w.label("db.tab-panel"), "Data");
  std::string data = w.screenshot(dir.path() / "journey1-albums-data.png");
  ASSERT_TRUE(w.act("db.tab:structure"));
  w.wait();
  EXPECT_EQ(w.label("db.tab-panel"), "Structure");
  std::string structure = w.screenshot(dir.path() / "journey1-albums-structure.png");
  EXPECT_NE(data, structure);
  EXPECT_FALSE(w.status().ends_with("error")) << w.status();
}

// 2. A destructive statement waits for confirmation: dismissed, nothing changes; confirmed, it
// runs.
TEST(Journey, DestructiveStatementDismissedThenConfirmed) {
  vorn_test::TempDir dir;
  Window w(dir, {});
  ASSERT_TRUE(w.connect()) << w.log();
  const std::string settled = w.status();
  w.set_editor("DELETE FROM invoices WHERE invoice_id > 4");
  ASSERT_TRUE(w.act("db.query.run"));
  w.wait();
  w.screenshot(dir.path() / "journey2-confirm.png");
  EXPECT_EQ(w.status(), settled) << "nothing ran yet";
  w.key("Escape");  // dismissed
  w.wait();
  ASSERT_TRUE(w.act("db.query.run"));
  w.wait();
  w.click(750, 487);  // the banner's Cancel on a 1280×800 window
  w.wait();
  w.set_editor("SELECT * FROM invoices");
  ASSERT_TRUE(w.act("db.query.run"));
  EXPECT_TRUE(w.results_summary().starts_with("7 rows")) << w.results_summary();

  w.set_editor("DELETE FROM invoices WHERE invoice_id > 4");
  ASSERT_TRUE(w.act("db.query.run"));
  w.wait();
  w.key("Return", {"control"});  // confirmed
  EXPECT_NE(w.status().find("3 rows affected"), std::string::npos) << w.status();
  w.set_editor("SELECT * FROM invoices");
  ASSERT_TRUE(w.act("db.query.run"));
  EXPECT_TRUE(w.results_summary().starts_with("4 rows")) << w.results_summary();

  w.set_editor("DROP TABLE genres");
  ASSERT_TRUE(w.act("db.query.run"));
  w.wait();
  w.click(842, 487);  // the banner's Run
  w.wait();
  EXPECT_NE(w.status().find("0 rows affected"), std::string::npos) << w.status();
  EXPECT_FALSE(w.node(std::string("db.table:main") + '\0' + "genres")) << "dropped";
  EXPECT_TRUE(w.node(std::string("db.table:main") + '\0' + "albums"));
}

bool run_button_cancels(const json& t) {
  auto run = Window::find(t, "db.query.run");
  return run && run->value("label", "") == "Cancel query" && run->value("busy", false);
}
bool run_button_runs(const json& t) {
  auto run = Window::find(t, "db.query.run");
  return run && run->value("label", "") == "Run query";
}

// 3. A long statement on each engine, cancelled from the Run button's running state and from the
// palette that started it; the window answers throughout and the connection runs the next
// statement.
void cancel_from_run_button(Window& w, const std::string& long_sql, bool needs_confirmation) {
  w.set_editor(long_sql);
  ASSERT_TRUE(w.act("db.query.run"));
  if (needs_confirmation) w.key("Return", {"control"});  // a WITH may hide a change: confirmed
  ASSERT_TRUE(w.until(run_button_cancels)) << w.tree().dump();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(w.request({{"op", "tree"}}, 2000).value("ok", false));
  ASSERT_TRUE(w.act("db.query.run"));  // the button, pressed while it reads "Cancel query"
  ASSERT_TRUE(w.until(run_button_runs)) << w.tree().dump();
  EXPECT_TRUE(w.status().ends_with("  \u00b7  ready")) << w.status();
  w.set_editor("SELECT 1 AS after_cancel");
  ASSERT_TRUE(w.act("db.query.run"));
  EXPECT_NE(w.status().find("1 rows"), std::string::npos) << w.status();
}

void cancel_from_palette(Window& w, const std::string& long_sql, const std::string& name) {
  Palette palette(w);
  w.set_editor(long_sql);
  palette.open();
  palette.type("save current");
  ASSERT_TRUE(palette.choose("Save current query"));
  palette.type(name);
  palette.key("Return");
  palette.open();
  palette.type(name);
  ASSERT_TRUE(palette.choose(name));
  w.key("Return");  // confirms: a saved query runs SQL
  // Running, and every look at the window is answered.
  ASSERT_TRUE(w.until(run_button_cancels)) << w.tree().dump();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(w.request({{"op", "tree"}}, 2000).value("ok", false));
  ASSERT_TRUE(w.act("vorn.palette.cancel-operation"));
  ASSERT_TRUE(w.until(run_button_runs)) << w.tree().dump();
  EXPECT_TRUE(w.status().ends_with("  \u00b7  ready")) << w.status();
  palette.close();
  ASSERT_FALSE(palette.is_open());
  w.set_editor("SELECT 1 AS after_cancel");
  ASSERT_TRUE(w.act("db.query.run"));
  EXPECT_NE(w.status().find("1 rows"), std::string::npos) << w.status();
}

void add_server(Window& w, const std::string& engine, const std::string& prefix,
                const std::string& name) {
  ASSERT_TRUE(w.act("db.new-connection"));
  ASSERT_TRUE(w.act("db.modal.engine:" + engine));
  for (auto [field, var] : {std::pair{"host", "HOST"},
                            {"port", "PORT"},
                            {"database", "DATABASE"},
                            {"user", "USER"},
                            {"password", "PASSWORD"}})
    ASSERT_TRUE(
        w.act(std::string("db.modal.field:") + field, "set_value", env((prefix + var).c_str())));
  ASSERT_TRUE(w.act("db.modal.field:name", "set_value", name));
  ASSERT_TRUE(w.act("db.modal.save"));
  ASSERT_TRUE(w.status().ends_with("Connected to " + name)) << w.status();
}

TEST(Journey, CancelALongStatementOnEachEngine) {
  vorn_test::TempDir dir;
  Window w(dir, {});
  ASSERT_TRUE(w.connect()) << w.log();
  const std::string forever =
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";
  cancel_from_run_button(w, forever, true);
  cancel_from_palette(w, forever, "forever");
  if (!env("DBC_PG_HOST").empty()) {
    add_server(w, "postgres", "DBC_PG_", "Sleepy PG");
    cancel_from_run_button(w, "SELECT pg_sleep(60)", false);
    cancel_from_palette(w, "SELECT pg_sleep(60)", "pgsleep");
  }
  if (!env("DBC_MYSQL_HOST").empty()) {
    add_server(w, "mysql", "DBC_MYSQL_", "Sleepy MariaDB");
    cancel_from_run_button(w, "SELECT SLEEP(60)", false);
    cancel_from_palette(w, "SELECT SLEEP(60)", "mysleep");
  }
}

// 5. Two windows on one document folder: a saved query and typed editor text made in one show in
// the other.
TEST(Journey, TwoWindowsShareSavedQueriesAndTheEditor) {
  vorn_test::TempDir dir;
  Window a(dir, {.name = "a"});
  ASSERT_TRUE(a.connect()) << a.log();
  a.wait();
  Window b(dir, {.name = "b"});
  ASSERT_TRUE(b.connect()) << b.log();
  b.wait();

  ASSERT_TRUE(a.act("db.editor.sql", "focus"));
  a.key("a", {"control"});
  a.type("SELECT 'typed in a' AS shared");
  const auto typed = std::chrono::steady_clock::now();
  ASSERT_TRUE(b.until(
      [](const json& t) {
        auto e = Window::find(t, "db.editor.sql");
        return e && e->value("value", "") == "SELECT 'typed in a' AS shared";
      },
      10000))
      << b.editor_text();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - typed)
                      .count();
  ::testing::Test::RecordProperty("editor_text_reached_other_window_ms", static_cast<int>(ms));
  std::printf("editor text reached the other window after %lld ms\n", static_cast<long long>(ms));

  Palette pa(a);
  pa.open();
  pa.type("save current");
  ASSERT_TRUE(pa.choose("Save current query"));
  pa.type("Shared query");
  pa.key("Return");
  Palette pb(b);
  bool found = false;
  for (int i = 0; i < 50 && !found; ++i) {
    pb.open();
    pb.type("shared q");
    auto rs = pb.results();
    found =
        std::any_of(rs.begin(), rs.end(), [](const auto& r) { return r.first == "Shared query"; });
    pb.key("Escape");
  }
  EXPECT_TRUE(found) << "the saved query is offered in the other window";
}

// 6. Export CSV through the desktop's save dialog (a stand-in portal on a private bus), read the
// file back; the window follows the desktop turning dark and light again.
TEST(Journey, ExportCsvThroughTheSaveDialogAndFollowTheDesktopTheme) {
  vorn_test::TempDir dir;
  const fs::path exports = dir.path() / "exports";
  fs::create_directories(exports);
  PrivateDesktop desktop(dir, exports, 2);
  ASSERT_TRUE(desktop.ready()) << vorn_test::read_file(dir.path() / "portal.log");
  Window w(dir, {.env = desktop.env()});
  ASSERT_TRUE(w.connect()) << w.log();
  w.set_editor("SELECT genre_id, name FROM genres ORDER BY genre_id");
  ASSERT_TRUE(w.act("db.query.run"));
  w.wait();
  std::string id;
  for (const auto& item : w.node("db.connections")->value("children", json::array()))
    if (item["children"][0].value("label", "").starts_with("Sample")) id = item.value("id", "");
  ASSERT_FALSE(id.empty());
  // Generation 2: the sample query's result was the first.
  EXPECT_EQ(w.invoke({{"ExportCsv", {{"connection_id", id}, {"result_generation", 2}}}}),
            "handled");
  const fs::path file = exports / "query-results.csv";
  ASSERT_TRUE(w.until([&](const json&) { return fs::exists(file); })) << w.status();
  EXPECT_EQ(w.status().substr(w.status().find("Exported")), "Exported 6 rows to " + file.string());
  std::string csv = vorn_test::read_file(file);
  EXPECT_TRUE(csv.starts_with("\"genre_id\",\"name\"\n\"1\",\"Rock\"\n")) << csv;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 7);

  EXPECT_FALSE(is_dark(top_left_pixel(w.screenshot(dir.path() / "theme-light.png"))));
  ASSERT_TRUE(desktop.set_color_scheme(1));
  EXPECT_TRUE(w.until(
      [&](const json&) {
        return is_dark(top_left_pixel(w.screenshot(dir.path() / "theme-dark.png")));
      },
      10000))
      << "the window turned dark with the desktop";
  ASSERT_TRUE(desktop.set_color_scheme(2));
  EXPECT_TRUE(w.until(
      [&](const json&) {
        return !is_dark(top_left_pixel(w.screenshot(dir.path() / "theme-light-again.png")));
      },
      10000));
}

// 7. The palette finds a column and browses its table; the Transaction entry's actions run BEGIN
// and ROLLBACK, so a deletion inside the transaction is undone.
TEST(Journey, PaletteColumnBrowseAndTransactionActions) {
  vorn_test::TempDir dir;
  Window w(dir, {});
  ASSERT_TRUE(w.connect()) << w.log();
  Palette palette(w);
  palette.open();
  palette.type("composer");
  ASSERT_TRUE(palette.choose("composer", "main.tracks")) << palette.results().size();
  w.wait();
  EXPECT_FALSE(palette.is_open()) << "the browse completed";
  ASSERT_TRUE(w.act("db.tab:data"));
  w.wait();
  w.screenshot(dir.path() / "journey7-tracks.png");

  // The palette's Transaction entry begins one.
  palette.open();
  palette.type("transaction");
  ASSERT_TRUE(palette.choose("Transaction", "Active database")) << palette.results().size();
  w.wait();
  EXPECT_FALSE(palette.is_open());
  EXPECT_NE(w.status().find("0 rows affected"), std::string::npos) << w.status();
  ASSERT_TRUE(w.act("db.tab:query"));
  w.set_editor("DELETE FROM invoices");
  ASSERT_TRUE(w.act("db.query.run"));
  w.wait();
  w.key("Return", {"control"});  // confirmed
  EXPECT_NE(w.status().find("7 rows affected"), std::string::npos) << w.status();
  // Rolled back through the palette: the Transaction entry's other actions.
  palette.open();
  palette.type("transaction");
  palette.show_actions();
  auto actions = palette.results();
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[0].first, "Begin transaction");
  EXPECT_EQ(actions[1].first, "Commit transaction");
  w.screenshot(dir.path() / "journey7-transaction-actions.png");
  ASSERT_TRUE(palette.choose("Roll back transaction"));
  palette.key("Return");  // confirmed: it throws the deletion away
  ASSERT_TRUE(w.wait()) << "the rollback ran";
  EXPECT_FALSE(palette.is_open());
  w.set_editor("SELECT * FROM invoices");
  ASSERT_TRUE(w.act("db.query.run"));
  EXPECT_TRUE(w.results_summary().starts_with("7 rows")) << w.results_summary();
}

}  // namespace
}  // namespace db_client::journey
