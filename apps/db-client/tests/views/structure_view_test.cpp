// The structure view on the recording scene with fixed metrics: rows 26 px, header bands 28 px,
// title 30 px, section labels 18 px.
#include "views/structure_view.h"

#include <gtest/gtest.h>

#include "views/colors.h"
#include "views/view_harness.h"

namespace db_client {
namespace {

using testing::column;
using testing::table;
using testing::ViewHarness;
using vorn_ui::Rect;

// Read as x0, y0, x1, y1; the expected positions below are offsets from x0 and y0.
const Rect kArea{8, 46, 1000, 792};

// The row part appears only while row_count holds a value, and the column count follows the
// current columns after the resize.
TEST(StructureTitle, RowCountOnlyWhenCounted) {
  auto t = table(
      "t", {column("a", "INT"), column("b", "TEXT"), column("c", "REAL"), column("d", "DATE")}, 12);
  EXPECT_EQ(structure_title(t), "t   (4 columns, 12 rows)");
  t.columns.resize(2);
  t.row_count.reset();
  EXPECT_EQ(structure_title(t), "t   (2 columns)");
}

TEST(StructureView, CompositePrimaryKeyGivesTwoFilledRows) {
  ViewHarness h;
  // Columns a and b are both NOT NULL and primary key, so the key spans two columns, while note
  // stays nullable.
  auto t = table("pairs", {column("a", "INTEGER", true, true), column("b", "INTEGER", true, true),
                           column("note", "TEXT")});
  t.foreign_keys.push_back({"a", "other", "id"});
  t.indexes.push_back({"idx_note", false, {"note", "a"}});
  t.indexes.push_back({"uq_b", true, {"b"}});
  draw_structure(h.scene, h.theme, h.text, kArea, t);
  auto roles = Palette::from(h.theme);
  auto pk = h.scene.all<vorn_ui::cmd::Text>();
  std::vector<double> pk_rows;
  for (const auto& c : pk)
    if (c.text == "PRIMARY KEY") {
      EXPECT_EQ(c.style.color, roles.accent_b);
      pk_rows.push_back(c.origin.y);
    }
  ASSERT_EQ(pk_rows.size(), 2u);
  // Layout: title 30, COLUMNS label 18 + band 28 + 3 rows of 26 + gap 18, KEYS label 18 + band 28.
  const double keys_rows = kArea.y0 + 30 + 18 + 28 + 3 * 26 + 18 + 18 + 28;
  // keys_rows works out to 46 + 30 + 18 + 28 + 78 + 18 + 18 + 28 = 264, so the two key rows start
  // at 264 and 290 and the foreign key row at 316.
  int filled_key_rows = 0, filled_fk_rows = 0;
  for (const auto& f : h.scene.all<vorn_ui::cmd::FillRect>()) {
    // Only striping fills are counted; any other fill on those rows is skipped.
    if (f.color != roles.alternate_row) continue;
    if (f.rect.y0 == keys_rows || f.rect.y0 == keys_rows + 26) ++filled_key_rows;
    if (f.rect.y0 == keys_rows + 52) ++filled_fk_rows;
  }
  EXPECT_EQ(filled_key_rows, 2);
  EXPECT_EQ(filled_fk_rows, 0);
  EXPECT_EQ(h.scene.find_text("FOREIGN KEY")->style.color, roles.accent_d);
  EXPECT_NE(h.scene.find_text("other.id"), nullptr);
  // The index columns appear joined by a comma and a space, in the order they were declared.
  EXPECT_NE(h.scene.find_text("note, a"), nullptr);
  EXPECT_EQ(h.scene.find_text("UNIQUE")->style.color, roles.accent_a);
  // Three KEYS rows (two key rows and one foreign key row) plus the 18 px gap: 264 + 78 + 18 =
  // 360.
  EXPECT_EQ(h.scene.find_text("INDEXES")->origin.y, keys_rows + 3 * 26 + 18);
  // A key column that is also NOT NULL shows both marks.
  EXPECT_EQ(h.scene.find_text("NOT NULL")->style.color, roles.accent_c);
  EXPECT_EQ(h.scene.find_text("PK")->style.color, roles.accent_b);
  EXPECT_EQ(h.scene.find_text("nullable")->style.color, roles.muted);
}

TEST(StructureView, ViewShowsTitleAndColumnsOnly) {
  ViewHarness h;
  // No row count, and the last argument marks it a view.
  auto v = table("track_catalog", {column("track", "TEXT"), column("price", "NUMERIC(10,2)")},
                 std::nullopt, true);
  draw_structure(h.scene, h.theme, h.text, kArea, v);
  EXPECT_NE(h.scene.find_text("track_catalog   (2 columns)"), nullptr);
  EXPECT_NE(h.scene.find_text("COLUMNS"), nullptr);
  EXPECT_EQ(h.scene.find_text("KEYS"), nullptr);
  EXPECT_EQ(h.scene.find_text("INDEXES"), nullptr);
  // Badge squares at A.x0 + 178 with the kind glyphs.
  auto badges = h.scene.all<vorn_ui::cmd::FillRoundedRect>();
  // One badge for each of the two columns.
  ASSERT_EQ(badges.size(), 2u);
  EXPECT_EQ(badges[0].rect.x0, kArea.x0 + 178);
  EXPECT_NE(h.scene.find_text("$"), nullptr);
  // Captions 6 px right of their column.
  EXPECT_EQ(h.scene.find_text("Default")->origin.x, kArea.x0 + 516);
}

TEST(StructureView, TableGoneAfterRefreshShowsTheSelectMessage) {
  ViewHarness h;
  Catalog catalog{{"main", {table("albums", {column("id", "INTEGER")})}}};
  draw_structure_tab(h.scene, h.theme, h.text, kArea, catalog, SelectedTable{"main", "albums"});
  EXPECT_NE(h.scene.find_text("albums   (1 columns)"), nullptr);
  // Emptying the schema stands in for a refresh that dropped the selected table.
  catalog[0].tables.clear();
  for (const auto& selected : {std::optional<SelectedTable>{SelectedTable{"main", "albums"}},
                               std::optional<SelectedTable>{}}) {
    // Cleared before each draw, so texts() holds only that draw's output.
    h.scene.clear();
    draw_structure_tab(h.scene, h.theme, h.text, kArea, catalog, selected);
    ASSERT_EQ(h.scene.texts(),
              std::vector<std::string>{"Select a table to inspect its structure."});
    // The message sits 8 px in from kArea's corner: 8 + 8 and 46 + 8.
    EXPECT_EQ(h.scene.all<vorn_ui::cmd::Text>()[0].origin, (vorn_ui::Point{16, 54}));
  }
}

}  // namespace
}  // namespace db_client
