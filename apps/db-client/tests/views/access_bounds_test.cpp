// Where the accessibility tree says the navigator's rows are: the connection rows and the schema
// tree's schema and table rows carry the rectangles they are drawn in, rows scrolled out of the
// tree or under a folded schema carry none, and a closed navigator carries none at all.
#include <gtest/gtest.h>

#include "views/app.h"
#include "views/element_ids.h"
#include "vorn_ui/frame_driver.h"

namespace db_client {
namespace {

using vorn_ui::Rect;

struct Window {
  vorn_ui::FixedTextRenderer text;
  std::unique_ptr<DbClientApp> app;
  vorn_ui::FrameDriver driver;
  vorn_ui::RecordingScene scene;

  explicit Window(vorn_ui::Size size)
      : app(DbClientApp::make(StartMode::Default, {}, static_cast<uint32_t>(size.width),
                              DocumentSource::from(nullptr))),
        driver(*app, text, vorn_ui::Theme::default_theme(), [] { return vorn_ui::Clock::now(); }) {
    driver.resize(size);
    frame();
  }
  void frame() {
    scene.clear();
    driver.frame(scene);
  }
  vorn_ui::AccessNode tree() { return *app->accessibility(); }
};

Rect bounds_of(const vorn_ui::AccessNode& tree, std::string_view id) {
  const auto* n = tree.find(std::string(id));
  return n ? n->bounds : Rect{1, 1, 0, 0};
}

TEST(AccessBounds, ConnectionRowsAndTreeRowsAsDrawn) {
  Window w({1280, 800});
  const Session& s = w.app->state().session;
  const auto tree = w.tree();
  const Rect navigator = w.app->layout().navigator;
  ASSERT_EQ(w.app->sidebar.row_hits.size(), s.connections.size());
  Rect previous;
  for (size_t i = 0; i < s.connections.size(); ++i) {
    const Rect row = w.app->sidebar.row_hits[i].second;
    const auto* main = tree.find(element_id::connection(s.connections[i].id));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->bounds, row) << i;
    EXPECT_FALSE(row.is_empty());
    EXPECT_GE(row.x0, navigator.x0);
    EXPECT_LE(row.x1, navigator.x1);
    if (i > 0) {
      EXPECT_GE(row.y0, previous.y1) << "rows do not overlap";
    }
    previous = row;
    // Remove buttons show only under the pointer; none is hovered here.
    if (!s.connections[i].is_sample) {
      EXPECT_TRUE(bounds_of(tree, element_id::connection_remove(s.connections[i].id)).is_empty());
    }
  }
  const Rect list = bounds_of(tree, element_id::CONNECTIONS);
  EXPECT_EQ(list.y0, w.app->sidebar.row_hits.front().second.y0);
  EXPECT_EQ(list.y1, w.app->sidebar.row_hits.back().second.y1);

  // The sample's schema, then its tables in rows of the tree's pitch, inside the tree.
  const Rect tree_rect = w.app->layout().schema_tree;
  const Rect schema = bounds_of(tree, element_id::schema("main"));
  ASSERT_FALSE(schema.is_empty());
  EXPECT_EQ(schema.y0, w.app->schema_tree.list_top());
  const auto& tables = s.catalog.front().tables;
  const Rect first = bounds_of(tree, element_id::table("main", tables[0].name));
  EXPECT_EQ(first.y0, schema.y1);
  EXPECT_EQ(first.height(), w.app->schema_tree.row_height);
  for (const CatalogTable& t : tables) {
    const Rect r = bounds_of(tree, element_id::table("main", t.name));
    EXPECT_TRUE(r.is_empty() || (r.y0 >= tree_rect.y0 && r.y1 <= tree_rect.y1)) << t.name;
  }

  // Folded, the schema's tables are not on screen.
  w.app->schema_tree.toggle_schema("main");
  w.frame();
  const auto folded = w.tree();
  EXPECT_EQ(bounds_of(folded, element_id::schema("main")), schema);
  EXPECT_TRUE(bounds_of(folded, element_id::table("main", tables[0].name)).is_empty());
}

TEST(AccessBounds, AClosedNavigatorHasNoRowsOnScreen) {
  Window w({700, 600});  // narrow: the navigator starts closed
  ASSERT_FALSE(w.app->navigator_is_open());
  const auto tree = w.tree();
  const Session& s = w.app->state().session;
  EXPECT_TRUE(bounds_of(tree, element_id::connection(s.connections[0].id)).is_empty());
  EXPECT_TRUE(bounds_of(tree, element_id::schema("main")).is_empty());
}

}  // namespace
}  // namespace db_client
