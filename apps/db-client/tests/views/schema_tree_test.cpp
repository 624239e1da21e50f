// The schema tree on the recording scene with fixed metrics: rows 24 px, header 26 px.
#include "views/schema_tree.h"

#include <gtest/gtest.h>

#include "views/view_harness.h"

namespace db_client {
namespace {

using testing::column;
using testing::table;
using testing::ViewHarness;
using vorn_ui::Point;
using vorn_ui::Rect;

// Schema main holds a table, albums, with three columns and row count 8, plus the view
// catalog_view, which has no count. Schema other holds t, with count 3 and one column whose type
// is empty.
Catalog small_catalog() {
  CatalogSchema main{"main",
                     {table("albums",
                            {column("album_id", "INTEGER", true, true),
                             column("title", "TEXT", true), column("rating", "REAL")},
                            8),
                      table("catalog_view", {column("track", "TEXT")}, std::nullopt, true)}};
  CatalogSchema other{"other", {table("t", {column("x", "")}, 3)}};
  return {main, other};
}

struct TreeFixture : ::testing::Test {
  ViewHarness h;
  SchemaTreeState tree;
  Catalog catalog = small_catalog();
  // The tree spans the 268 px navigator width from y 100 to 700. With the 26 px header, rows start
  // at y 126.
  void SetUp() override { tree.rect = {0, 100, 268, 700}; }
  // draw() also rebuilds rows, so every check of tree.rows must come after a draw.
  void draw() {
    h.scene.clear();
    tree.draw(h.scene, h.theme, h.text, catalog);
  }
  // The centre of visible row d at x.
  Point row_point(size_t d, double x) const {
    return {x, tree.list_top() + tree.row_height * (static_cast<double>(d) + 0.5)};
  }
};

TEST(SchemaTreeLabels, PrimaryKeyBeatsNotNullAndKindsHaveTheirGlyphs) {
  // A primary key shows "PK" instead of the "·" that the non-PK not-null column gets; a plain
  // column has two spaces between name and type.
  EXPECT_EQ(column_label(column("id", "INTEGER", true, true)), "id  PK  INTEGER");
  EXPECT_EQ(column_label(column("name", "TEXT", true)), "name ·  TEXT");
  EXPECT_EQ(column_label(column("note", "TEXT")), "note  TEXT");
  const std::pair<ColumnKind, std::string_view> glyphs[] = {
      {ColumnKind::Integer, "#"}, {ColumnKind::Real, "~"},    {ColumnKind::Text, "T"},
      {ColumnKind::Blob, "B"},    {ColumnKind::Boolean, "?"}, {ColumnKind::Temporal, "@"},
      {ColumnKind::Decimal, "$"}, {ColumnKind::Other, "•"}};
  for (auto [kind, glyph] : glyphs) EXPECT_EQ(kind_glyph(kind), glyph);
  auto roles = Palette::from(vorn_ui::Theme::default_theme());
  // Temporal is an even mix of accent_d and accent_a, and Blob uses the muted colour.
  EXPECT_EQ(kind_color(ColumnKind::Temporal, roles),
            vorn_ui::mix(roles.accent_d, roles.accent_a, 0.5f));
  EXPECT_EQ(kind_color(ColumnKind::Blob, roles), roles.muted);
}

TEST_F(TreeFixture, MainStartsExpandedAndOtherSchemasCollapsed) {
  draw();
  EXPECT_EQ(tree.row_height, 24);
  EXPECT_EQ(tree.header_height, 26);
  using K = TreeRow::Kind;
  // The rows are main, albums, catalog_view and other. Other stays collapsed, so its table t adds
  // no row.
  ASSERT_EQ(tree.rows.size(), 4u);
  EXPECT_EQ(tree.rows[0], (TreeRow{K::Schema, 0, 0, 0}));
  EXPECT_EQ(tree.rows[1], (TreeRow{K::Table, 0, 0, 0}));
  EXPECT_EQ(tree.rows[2], (TreeRow{K::Table, 0, 1, 0}));
  EXPECT_EQ(tree.rows[3], (TreeRow{K::Schema, 1, 0, 0}));
  EXPECT_NE(h.scene.find_text("▾"), nullptr);
  EXPECT_NE(h.scene.find_text("▸"), nullptr);
  EXPECT_NE(h.scene.find_text("SCHEMA"), nullptr);
}

TEST_F(TreeFixture, ViewShowsItsIconAndNoCountWhileTablesShowTheirs) {
  draw();
  auto roles = Palette::from(h.theme);
  const auto* table_icon = h.scene.find_text("▦");
  const auto* view_icon = h.scene.find_text("◫");
  ASSERT_TRUE(table_icon && view_icon);
  EXPECT_EQ(table_icon->style.color, roles.accent_e);
  EXPECT_EQ(view_icon->style.color, roles.accent_d);
  // The table icon uses accent_e and the view icon accent_d, with the view icon drawn at x 32.
  EXPECT_EQ(view_icon->origin.x, 32);
  // "2" is main's object count, "8" the albums rows; the view has none.
  const auto* count = h.scene.find_text("8");
  ASSERT_NE(count, nullptr);
  // Row counts are right-aligned to 268 − 14 = 254 at 10.5 px, and schema counts to 268 − 12 = 256
  // at 11 px.
  EXPECT_DOUBLE_EQ(count->origin.x + h.text.measure("8", 10.5).width, 268 - 14);
  EXPECT_DOUBLE_EQ(h.scene.find_text("2")->origin.x + h.text.measure("2", 11).width, 268 - 12);
  // No drawn text is exactly "0".
  for (const auto& t : h.scene.texts()) EXPECT_NE(t, "0");
}

TEST_F(TreeFixture, ChevronPressExpandsWithoutSelectingAndNamePressSelects) {
  draw();
  // x 30.8 is the last point of the chevron. The next representable double already selects the
  // table, so the boundary is inclusive at exactly 30.8.
  auto hit = tree.hit_test(row_point(1, 30.8), catalog);
  ASSERT_TRUE(hit);
  EXPECT_EQ(*hit, (TreeHit{TreeHit::Kind::ToggleTable, "main", "albums"}));
  EXPECT_EQ(tree.hit_test(row_point(1, 30.800000000000004), catalog)->kind,
            TreeHit::Kind::SelectTable);
  tree.toggle_table(hit->schema, hit->table);
  EXPECT_FALSE(tree.selected);
  draw();
  // Expanding albums adds its three columns: 4 + 3 = 7 rows.
  ASSERT_EQ(tree.rows.size(), 7u);
  EXPECT_NE(h.scene.find_text("album_id  PK  INTEGER"), nullptr);
  EXPECT_NE(h.scene.find_text("title ·  TEXT"), nullptr);
  EXPECT_EQ(h.scene.find_text("album_id ·  INTEGER"), nullptr);
  EXPECT_EQ(*tree.hit_test(row_point(1, 100), catalog),
            (TreeHit{TreeHit::Kind::SelectTable, "main", "albums"}));
}

TEST_F(TreeFixture, ColumnPressSelectsItsTableAndSchemaPressToggles) {
  tree.toggle_table("main", "albums");
  draw();
  // Row 3 is a column of albums (rows: schema, albums, album_id, title), and pressing it selects
  // the owning table. Row 0 is main's schema row, whose hit carries an empty table name.
  EXPECT_EQ(*tree.hit_test(row_point(3, 10), catalog),
            (TreeHit{TreeHit::Kind::SelectTable, "main", "albums"}));
  EXPECT_EQ(*tree.hit_test(row_point(0, 200), catalog),
            (TreeHit{TreeHit::Kind::ToggleSchema, "main", ""}));
  // The header, points outside and rows past the end hit nothing.
  EXPECT_FALSE(tree.hit_test({50, 110}, catalog));
  EXPECT_FALSE(tree.hit_test({268, 140}, catalog));
  EXPECT_FALSE(tree.hit_test(row_point(10, 50), catalog));
  tree.toggle_schema("main");
  draw();
  // Collapsing main leaves only the two schema rows.
  EXPECT_EQ(tree.rows.size(), 2u);
}

TEST_F(TreeFixture, SelectedTableKeepsItsFillAndColumnsGetKindBadges) {
  tree.remember_selection({"main", "albums"});
  tree.toggle_table("main", "albums");
  draw();
  auto roles = Palette::from(h.theme);
  auto fills = h.scene.all<vorn_ui::cmd::FillRoundedRect>();
  ASSERT_FALSE(fills.empty());
  // Albums is row 1, so its selection fill spans y 126 + 24 = 150 to 174, inset 4 px from each
  // side of the 268 px width.
  EXPECT_EQ(fills[0].rect, (Rect{4, 150, 264, 174}));
  EXPECT_EQ(fills[0].color, roles.selection);
  // Three column badges: Integer, Text, Real.
  ASSERT_EQ(fills.size(), 4u);
  // The badges follow column order: album_id is Integer (accent_d), title is Text (accent_b) and
  // rating is Real (accent_a). Each starts at x 34 and is badge_size wide.
  EXPECT_EQ(fills[1].color, roles.accent_d);
  EXPECT_EQ(fills[2].color, roles.accent_b);
  EXPECT_EQ(fills[3].color, roles.accent_a);
  EXPECT_EQ(fills[1].rect.x0, 34);
  EXPECT_EQ(fills[1].rect.width(), h.theme.badge_size);
}

TEST(SchemaTree, EmptyCatalogDrawsOnlyTheHeader) {
  ViewHarness h;
  SchemaTreeState tree;
  tree.rect = {0, 0, 268, 400};
  tree.draw(h.scene, h.theme, h.text, {});
  // With no schemas the tree draws nothing but the "SCHEMA" header.
  EXPECT_EQ(h.scene.texts(), std::vector<std::string>{"SCHEMA"});
}

vorn_ui::Wheel wheel(vorn_ui::WheelKind kind, double dy) {
  vorn_ui::Wheel w;
  w.kind = kind;
  w.dy = dy;
  return w;
}

// One schema, main, with tables t0 to t(n−1). Table i has row count i and no columns.
Catalog big_catalog(size_t tables) {
  CatalogSchema s{"main", {}};
  for (size_t i = 0; i < tables; ++i) s.tables.push_back(table("t" + std::to_string(i), {}, i));
  return {s};
}

TEST(SchemaTree, OnlyVisibleRowsAreDrawnAndScrollingClamps) {
  ViewHarness h;
  SchemaTreeState tree;
  // The rect holds the header plus 10.5 rows, and visible_rows() counts only the 10 whole ones.
  tree.rect = {0, 0, 268, 26 + 24 * 10.5};
  Catalog catalog = big_catalog(10000);
  tree.draw(h.scene, h.theme, h.text, catalog);
  ASSERT_EQ(tree.visible_rows(), 10u);
  // Header, the schema row's chevron, name and count, then nine table rows of four texts.
  EXPECT_EQ(h.scene.texts().size(), 1u + 3u + 9u * 4u);
  // One wheel line of −1 scrolls 3 rows forward.
  tree.scroll_rows(SchemaTreeState::wheel_rows(wheel(vorn_ui::WheelKind::Lines, -1)));
  EXPECT_EQ(tree.scroll_offset, 3u);
  tree.scroll_rows(1'000'000);
  // There are 10001 rows (the schema row plus 10000 tables), so scrolling clamps at 10001 − 10 =
  // 9991. The most negative int64 clamps to 0.
  EXPECT_EQ(tree.scroll_offset, 10001u - 10u);
  tree.scroll_rows(std::numeric_limits<int64_t>::min());
  EXPECT_EQ(tree.scroll_offset, 0u);
  // 48 pixels give −6 rows, the opposite sign to the Lines case.
  EXPECT_EQ(SchemaTreeState::wheel_rows(wheel(vorn_ui::WheelKind::Pixels, 48)), -6);
  tree.scroll_rows(20);
  h.scene.clear();
  tree.draw(h.scene, h.theme, h.text, catalog);
  // At offset 20 the first visible row is table t19, since row 0 is the schema row. So texts[1],
  // right after the header, is that table's collapsed chevron.
  EXPECT_EQ(h.scene.texts()[1], "▸");
  EXPECT_NE(h.scene.find_text("t19"), nullptr);
}

TEST(SchemaTree, FocusingASchemaExpandsItAndBringsItIntoView) {
  ViewHarness h;
  SchemaTreeState tree;
  tree.rect = {0, 0, 268, 26 + 24 * 10};
  Catalog catalog = big_catalog(100);
  catalog.push_back({"audit", {table("log", {})}});
  // The schema is focused before its first draw. At draw time it is expanded and scrolled so its
  // rows fit: 1 + 100 + 1 + 1 = 103 rows give an offset of 103 − 10 = 93.
  tree.focus_schema("audit");
  tree.draw(h.scene, h.theme, h.text, catalog);
  EXPECT_TRUE(tree.schema_expanded("audit"));
  EXPECT_EQ(tree.scroll_offset, 103u - 10u);
  EXPECT_NE(h.scene.find_text("log"), nullptr);
}

}  // namespace
}  // namespace db_client
