// The navigator's panes and the new-connection form inside the root widget, driven like the window
// drives it: presses reach the panes in the routing order and end as session changes.
#include <gtest/gtest.h>

#include "temp_dir.h"
#include "views/app.h"
#include "vorn_ui/frame_driver.h"

namespace db_client {
namespace {

using namespace std::chrono_literals;
using vorn_ui::Event;
using vorn_ui::Key;
using vorn_ui::Point;
using vorn_ui::Rect;

struct Root {
  // This is the clock the driver reads. Starting 1000 s past the epoch leaves room to step forward
  // in settle.
  vorn_ui::Instant now = vorn_ui::Instant{} + 1000s;
  vorn_ui::FixedTextRenderer text;
  std::unique_ptr<DbClientApp> app;
  vorn_ui::FrameDriver driver;
  vorn_ui::RecordingScene scene;

  explicit Root(vorn_ui::Size size, StartMode mode = StartMode::Default)
      : app(DbClientApp::make(mode, {}, static_cast<uint32_t>(size.width),
                              DocumentSource::from(nullptr))),
        driver(*app, text, vorn_ui::Theme::default_theme(), [this] { return now; }) {
    // The window size has to be set before the first frame so the layout has a size to work with.
    driver.resize(size);
    settle();
  }
  void frame() {
    scene.clear();
    driver.frame(scene);
  }
  void settle() {
    frame();
    // Each pending frame advances time by 100 ms. The cap of 100 frames (10 s) stops an endless
    // animation from hanging the test.
    for (int i = 0; i < 100 && driver.frame_pending(); ++i) {
      now += 100ms;
      frame();
    }
  }
  // Every event is followed by settle, so assertions see the state after animations finish.
  void send(const Event& e) {
    driver.dispatch(e);
    settle();
  }
  void press(Point p) {
    vorn_ui::PointerPress e;
    e.pos = p;
    send(e);
  }
  void move(Point p) {
    vorn_ui::PointerMove e;
    e.pos = p;
    send(e);
  }
  void key(Key k, std::string text = {}) {
    vorn_ui::KeyPress e;
    e.key = k;
    // character and text both carry the string. Only the modifiers on a separate KeyPress make "n"
    // a shortcut.
    e.character = text;
    e.text = std::move(text);
    send(e);
  }
  // The centre of the tree row showing `index` of the flattened rows, at x offset `dx`.
  Point tree_row(size_t index, double dx) const {
    const auto& t = app->schema_tree;
    // The row must be at or below scroll_offset. Its top is the list top plus one row height per
    // row past the first visible one.
    double top = t.list_top() + t.row_height * static_cast<double>(index - t.scroll_offset);
    return {t.rect.x0 + dx, top + t.row_height / 2};
  }
  // The flattened index of a table row.
  size_t table_row(std::string_view name) const {
    const auto& t = app->schema_tree;
    const auto& catalog = app->session().catalog;
    for (size_t i = 0; i < t.rows.size(); ++i)
      if (t.rows[i].kind == TreeRow::Kind::Table &&
          catalog[t.rows[i].schema].tables[t.rows[i].table].name == name)
        return i;
    // On no match the test fails but continues with row 0.
    ADD_FAILURE() << "no row for " << name;
    return 0;
  }
};

// Nothing but its own caption is drawn over the "+  New connection" button while no connection is
// saved and the catalog is empty, on a wide window and over the narrow one's open navigator.
TEST(NavigatorInRoot, TheEmptyWorkspaceDrawsNoTextUnderTheNewConnectionButton) {
  for (vorn_ui::Size size : {vorn_ui::Size{1280, 800}, vorn_ui::Size{800, 600}}) {
    Root r(size, StartMode::Empty);
    // A narrow window can start with the navigator closed. It is opened through its semantic
    // action so the button is drawn over it.
    if (!r.app->navigator_is_open()) {
      ASSERT_TRUE(r.driver.semantic_action("db.sidebar.toggle", {}));
      r.settle();
    }
    ASSERT_TRUE(r.app->session().catalog.empty());
    const Rect button = r.app->sidebar.new_button;
    ASSERT_FALSE(button.is_empty()) << size.width;
    bool caption = false;
    for (const auto& run : r.scene.all<vorn_ui::cmd::Text>()) {
      // Each text run is boxed with the same fixed renderer the driver draws with. The box is then
      // tested against the button's rectangle.
      auto m = r.text.measure(run.text, run.style.px);
      Rect box{run.origin.x, run.origin.y, run.origin.x + m.width, run.origin.y + m.height};
      if (run.text == "+  New connection") {
        caption = true;
        continue;
      }
      EXPECT_TRUE(box.intersect(button).is_empty())
          << size.width << ": \"" << run.text << "\" at " << run.origin.x << "," << run.origin.y;
    }
    EXPECT_TRUE(caption) << size.width;
  }
}

TEST(NavigatorInRoot, ChevronExpandsAndTheNameSelects) {
  Root r({1280, 800});
  EXPECT_EQ(r.app->schema_tree.rect, r.app->layout().schema_tree);
  auto before = r.app->session().selected_table;
  size_t tracks = r.table_row("tracks");
  // 20 px into the row hits the chevron: it expands the table and leaves the selection unchanged.
  r.press(r.tree_row(tracks, 20));
  EXPECT_TRUE(r.app->schema_tree.table_expanded("main", "tracks"));
  EXPECT_EQ(r.app->session().selected_table, before);
  EXPECT_TRUE(r.scene.find_text("track_id  PK  INTEGER"));
  // 120 px into the row lands on the name, which selects the table in both the session and the
  // tree.
  r.press(r.tree_row(r.table_row("genres"), 120));
  EXPECT_EQ(r.app->session().selected_table, (SelectedTable{"main", "genres"}));
  EXPECT_EQ(r.app->schema_tree.selected, (SelectedTable{"main", "genres"}));
  // A column press selects its table.
  r.press(r.tree_row(r.table_row("tracks") + 2, 120));
  EXPECT_EQ(r.app->session().selected_table, (SelectedTable{"main", "tracks"}));
  r.press(r.app->tab_hits()[2].rect.center());
  EXPECT_TRUE(r.scene.find_text("tracks   (8 columns, 15 rows)"));
}

// On an 800-px window the opened navigator overlays from x = 0. Picking a table closes it again.
TEST(NavigatorInRoot, ChoosingATableClosesTheNarrowNavigator) {
  Root r({800, 600});
  r.press(r.app->layout().toggle.center());
  ASSERT_EQ(r.app->navigator.choice, NavigatorChoice::Open);
  ASSERT_EQ(r.app->layout().navigator.x0, 0);
  r.press(r.tree_row(r.table_row("albums"), 120));
  EXPECT_EQ(r.app->session().selected_table, (SelectedTable{"main", "albums"}));
  EXPECT_EQ(r.app->navigator.choice, NavigatorChoice::Closed);
}

TEST(NavigatorInRoot, RemoveChangesOnlyTheSampleListAndNewConnectionOpensTheForm) {
  Root r({1280, 800});
  const auto& rows = r.app->sidebar.row_hits;
  ASSERT_EQ(rows.size(), 3u);
  Rect second = rows[1].second;
  // The remove button appears only under the pointer, so a move comes before the press at the same
  // spot.
  r.move({second.x1 - 16, second.y0 + 14});
  ASSERT_EQ(r.app->sidebar.remove_hits.size(), 1u);
  r.press({second.x1 - 16, second.y0 + 14});
  // Only the hovered second row is removed, and the session stays connected.
  EXPECT_EQ(r.app->session().connections.size(), 2u);
  EXPECT_TRUE(r.app->session().connected);
  r.press(r.app->sidebar.new_button.center());
  EXPECT_TRUE(r.app->connection_form.open);
  EXPECT_TRUE(r.scene.find_text("New connection"));
  r.key(Key::Escape);
  EXPECT_FALSE(r.app->connection_form.open);
}

TEST(NavigatorInRoot, SavedSqliteFormConnectsANewFile) {
  vorn_test::TempDir dir;
  Root r({1280, 800});
  // A plain "n" is typed text and opens nothing. Only with control does it open the form.
  r.key(Key::Character, "n");  // typed, not a shortcut: nothing opens
  EXPECT_FALSE(r.app->connection_form.open);
  vorn_ui::KeyPress ctrl_n;
  ctrl_n.key = Key::Character;
  ctrl_n.character = "n";
  ctrl_n.modifiers.control = true;
  r.send(ctrl_n);
  ASSERT_TRUE(r.app->connection_form.open);
  r.press(r.app->connection_form.chip_hits[0].second.center());
  ASSERT_EQ(r.app->connection_form.engine, EngineKind::SQLite);
  // The name is given padded, and the saved connection's name comes out trimmed.
  r.app->connection_form.input(FormField::Name).set_text("  Scratch ");
  r.app->connection_form.input(FormField::FilePath).set_text(dir.file("new.sqlite"));
  r.key(Key::Enter);
  EXPECT_FALSE(r.app->connection_form.open);
  // Submitting closes the form at once. The first wait applies the added connection, which becomes
  // active at index 3.
  r.app->session().wait_and_apply();  // adding no longer waits for the connect
  const auto& s = r.app->session();
  ASSERT_EQ(s.connections.size(), 4u);
  EXPECT_EQ(s.connections.back().name, "Scratch");
  EXPECT_EQ(s.active, 3u);
  // The connection's answer is applied by a later frame, whenever the worker has it.
  r.app->session().wait_and_apply();
  EXPECT_TRUE(s.connected);
  EXPECT_TRUE(std::filesystem::exists(dir.file("new.sqlite")));
  EXPECT_TRUE(r.scene.find_text("Scratch"));
}

TEST(NavigatorInRoot, FocusCatalogExpandsTheNamedSchema) {
  Root r({1280, 800});
  // At 100 px the press lands on the "main" schema row and collapses it.
  r.press(r.tree_row(0, 100));  // the "main" schema row collapses
  ASSERT_FALSE(r.app->schema_tree.schema_expanded("main"));
  std::string id = r.app->session().active_profile()->id.to_string();
  // FocusCatalog names the active profile's id and a schema. It re-expands that schema and opens
  // the navigator.
  ASSERT_TRUE(r.app->state().execute(DbClientOperation::FocusCatalog{id, "main"}));
  r.settle();
  EXPECT_TRUE(r.app->schema_tree.schema_expanded("main"));
  EXPECT_EQ(r.app->navigator.choice, NavigatorChoice::Open);
}

}  // namespace
}  // namespace db_client
