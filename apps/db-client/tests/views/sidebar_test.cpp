// The connections part of the navigator on the recording scene.
#include "views/sidebar.h"

#include <gtest/gtest.h>

#include "core/sample.h"
#include "views/colors.h"
#include "views/view_harness.h"

namespace db_client {
namespace {

using testing::ViewHarness;
using vorn_ui::Point;
using vorn_ui::Rect;

// The navigator rectangle, 268 × 800, that every sidebar draw receives.
const Rect kNav{0, 0, 268, 800};

std::vector<ConnectionProfile> profiles(size_t n) {
  std::vector<ConnectionProfile> list;
  for (size_t i = 0; i < n; ++i)
    list.push_back(new_profile("db " + std::to_string(i), static_cast<EngineKind>(i % 3)));
  return list;
}

TEST(Sidebar, TenConnectionsPutTheButtonBelowTenRows) {
  ViewHarness h;
  SidebarState s;
  auto list = profiles(10);
  s.draw(h.scene, h.theme, h.text, kNav, list, 0);
  // Rows start at y 32 with a 44 px pitch, so ten rows end at 472, where the 30 px button begins.
  // Row 9 spans 32 + 396 = 428 to 468, inset 8 px on each side.
  EXPECT_EQ(s.new_button, (Rect{8, 32 + 440, 260, 32 + 440 + 30}));
  ASSERT_EQ(s.row_hits.size(), 10u);
  EXPECT_EQ(s.row_hits[9].second, (Rect{8, 32 + 9 * 44, 260, 32 + 9 * 44 + 40}));
  // The height adds a 16 px bottom margin. The empty list reserves 52 px for its message instead
  // of rows: 32 + 52 + 30 + 16 = 130.
  EXPECT_EQ(sidebar_height(10), 32 + 440 + 30 + 16);
  EXPECT_EQ(sidebar_height(0), 32 + 52 + 30 + 16);
  auto roles = Palette::from(h.theme);
  EXPECT_EQ(h.scene.find_text("lite")->style.color, vorn_ui::Color::white());
  EXPECT_EQ(h.scene.find_text("+  New connection")->origin.x, 20);
  // Badge colours per engine, in list order: SQLite, PostgreSQL, MySQL.
  std::vector<vorn_ui::Color> badges;
  for (const auto& f : h.scene.all<vorn_ui::cmd::FillRoundedRect>())
    if (f.rect.width() == 30 && f.rect.height() == 22) badges.push_back(f.color);
  ASSERT_GE(badges.size(), 3u);
  EXPECT_EQ(badges[0], roles.accent_d);
  EXPECT_EQ(badges[1], roles.accent_e);
  EXPECT_EQ(badges[2], roles.accent_b);
}

TEST(Sidebar, EmptyListShowsTheMessageAndTheButton) {
  ViewHarness h;
  SidebarState s;
  s.draw(h.scene, h.theme, h.text, kNav, {}, 0);
  EXPECT_EQ(h.scene.texts(),
            (std::vector<std::string>{"CONNECTIONS", "No connections yet",
                                      "Add one to get started.", "+  New connection"}));
  EXPECT_EQ(h.scene.find_text("No connections yet")->origin, (Point{14, 34}));
  EXPECT_EQ(s.new_button.y0, 32 + 52);
  // A point inside the button, which starts at y 84, hits NewConnection. The index is 0 because no
  // row is involved.
  EXPECT_EQ(s.hit_test({100, 90}), (SidebarHit{SidebarHit::Kind::NewConnection, 0}));
}

TEST(Sidebar, SampleNeverShowsRemoveAndRemoveIsHitBeforeTheRow) {
  ViewHarness h;
  SidebarState s;
  std::vector<ConnectionProfile> list = profiles(2);
  list[0].is_sample = true;
  list[0].connected = true;
  s.draw(h.scene, h.theme, h.text, kNav, list, 0);
  auto roles = Palette::from(h.theme);
  auto dots = h.scene.all<vorn_ui::cmd::FillCircle>();
  // Row 0 is connected and gets an accent_a dot at {248, 44}, 12 px below its top. Row 1 is not
  // connected and gets accent_b.
  ASSERT_EQ(dots.size(), 2u);
  EXPECT_EQ(dots[0].color, roles.accent_a);
  EXPECT_EQ(dots[0].center, (Point{248, 44}));
  EXPECT_EQ(dots[1].color, roles.accent_b);

  for (size_t row = 0; row < 2; ++row) {
    double top = 32 + 44.0 * static_cast<double>(row);
    // The hover point sits at x 244, inside the remove cross's 234–254 span, 14 px below the row
    // top.
    Point on_remove{260 - 16, top + 14};
    s.pointer_moved(on_remove);
    EXPECT_EQ(s.hovered_row, row);
    h.scene.clear();
    s.draw(h.scene, h.theme, h.text, kNav, list, 0);
    if (row == 0) {
      // The sample row draws no cross, so a press where the cross would be selects the row
      // instead.
      EXPECT_TRUE(s.remove_hits.empty());
      EXPECT_EQ(s.hit_test(on_remove), (SidebarHit{SidebarHit::Kind::Row, 0}));
      continue;
    }
    ASSERT_EQ(s.remove_hits.size(), 1u);
    // For row 1 (top 76) the cross is {234, 80, 254, 100}. A press there hits Remove, while y top
    // + 30, below it, hits the row.
    EXPECT_EQ(s.remove_hits[0].second, (Rect{234, top + 4, 254, top + 24}));
    EXPECT_EQ(s.hit_test(on_remove), (SidebarHit{SidebarHit::Kind::Remove, 1}));
    EXPECT_EQ(s.hit_test({100, top + 30}), (SidebarHit{SidebarHit::Kind::Row, 1}));
    // The hovered cross is red, the active row keeps its selection fill.
    auto lines = h.scene.all<vorn_ui::cmd::Line>();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.back().color, roles.accent_c);
    EXPECT_EQ(h.scene.all<vorn_ui::cmd::FillRoundedRect>()[0].color, roles.selection);
  }
  s.pointer_moved({500, 500});
  EXPECT_FALSE(s.hovered_row);
  // A re-read list carries no runtime flag; the session's live active connection still shows.
  list[0].connected = false;
  h.scene.clear();
  // Now the list carries no connected flag, but active index 1 with the final true argument still
  // gives row 1 the accent_a dot, while row 0 turns muted.
  s.draw(h.scene, h.theme, h.text, kNav, list, 1, true);
  dots = h.scene.all<vorn_ui::cmd::FillCircle>();
  EXPECT_EQ(dots[0].color, roles.muted);
  EXPECT_EQ(dots[1].color, roles.accent_a);
}

TEST(Sidebar, LongNamesAndTargetsAreElidedBeforeTheDot) {
  ViewHarness h;
  SidebarState s;
  auto p = new_profile(std::string(80, 'n'), EngineKind::PostgreSQL);
  p.host = std::string(80, 'h');
  s.draw(h.scene, h.theme, h.text, kNav, std::vector{p}, 5);
  // Texts drawn at x 54 must fit 252 − 56 = 196 px. Both the 80-character name and the
  // 80-character host are cut and end in "…".
  const double room = 252 - 56;
  int elided = 0;
  for (const auto& t : h.scene.all<vorn_ui::cmd::Text>())
    if (t.origin.x == 54) {
      EXPECT_LE(h.text.measure(t.text, t.style.px).width, room);
      EXPECT_TRUE(t.text.ends_with("…"));
      ++elided;
    }
  // Active index 5 is past the one-row list, so no row gets the selection fill.
  EXPECT_EQ(elided, 2);
  // No row is active: no selection fill.
  for (const auto& f : h.scene.all<vorn_ui::cmd::FillRoundedRect>())
    EXPECT_NE(f.color, Palette::from(h.theme).selection);
}

}  // namespace
}  // namespace db_client
