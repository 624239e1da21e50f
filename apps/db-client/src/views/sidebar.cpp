/*
 * Draws the navigator's connection list and records hit rectangles as it draws. draw clears and
 * rebuilds row_hits and remove_hits each time. draw_row adds a remove rectangle only for the
 * hovered row of a non-sample profile. pointer_moved derives hovered_row from the rows of the last
 * draw, and hit_test checks the same rectangles. Hover and presses therefore always follow the
 * most recent drawing, one frame behind the pointer.
 */
#include "views/sidebar.h"

#include "views/colors.h"

namespace db_client {
namespace {

using vorn_ui::Color;
using vorn_ui::Point;
using vorn_ui::Rect;

// These spacings must match both sidebar_height and schema_tree_top in the workspace layout, which
// repeats the same numbers; changing one set alone misplaces the schema tree.
constexpr double kFirstRow = 32;
// A pitch of 44 with 40-pixel rows leaves a 4-pixel gap between rows.
constexpr double kRowPitch = 44;
constexpr double kRowHeight = 40;
constexpr double kEmptyMessage = 52;
constexpr double kButtonHeight = 30;
constexpr double kGapBelowButton = 16;

struct EngineLook {
  std::string_view badge;
  Color color;
};

// MySQL breaks out to the shared fallback, so it and any unlisted value draw the "sql" badge.
EngineLook engine_look(EngineKind engine, const Palette& roles) {
  switch (engine) {
    case EngineKind::SQLite:
      return {"lite", roles.accent_d};
    case EngineKind::PostgreSQL:
      return {"pg", roles.accent_e};
    case EngineKind::MySQL:
      break;
  }
  return {"sql", roles.accent_b};
}

// A connected profile always gets accent_a; unconnected SQLite is muted and the other engines
// accent_b.
Color status_dot(const ConnectionProfile& p, bool connected, const Palette& roles) {
  if (connected) return roles.accent_a;
  return p.engine == EngineKind::SQLite ? roles.muted : roles.accent_b;
}

void fill_rounded(vorn_ui::Scene& scene, const Rect& r, double radius, Color c) {
  scene.fill_rounded_rect(r, vorn_ui::clamp_radius(r, radius), c);
}

}  // namespace

double sidebar_height(size_t connections) {
  // Worked total: 3 connections give 32 + 132 + 0 + 30 + 16 = 210; none give 32 + 0 + 52 + 30 + 16
  // = 130.
  double empty = connections == 0 ? kEmptyMessage : 0;
  return kFirstRow + kRowPitch * static_cast<double>(connections) + empty + kButtonHeight +
         kGapBelowButton;
}

void SidebarState::draw(vorn_ui::Scene& scene, const vorn_ui::Theme& theme,
                        const vorn_ui::TextRenderer& text, const Rect& n,
                        std::span<const ConnectionProfile> connections, size_t active,
                        bool active_connected) {
  Palette roles = Palette::from(theme);
  scene.fill_rect(n, roles.navigator_panel);
  Color edge = vorn_ui::surface::edge_on(theme, roles.navigator_panel);
  // Offsetting by half a pixel centres the 1-pixel line just inside the panel's right edge.
  scene.line({n.x1 - 0.5, n.y0}, {n.x1 - 0.5, n.y1}, 1, edge);
  text.draw_text(scene, {n.x0 + 14, n.y0 + 14}, "CONNECTIONS", 10, roles.muted);
  // Cleared on every draw so a removed connection leaves no stale rectangle behind.
  row_hits.clear();
  remove_hits.clear();
  double y = n.y0 + kFirstRow;
  for (size_t i = 0; i < connections.size(); ++i) {
    Rect row{n.x0 + 8, y, n.x1 - 8, y + kRowHeight};
    row_hits.emplace_back(i, row);
    // The session knows the active connection is live even when the list was just re-read.
    bool connected = connections[i].connected || (i == active && active_connected);
    draw_row(scene, theme, roles, text, row, connections[i], i, i == active, connected);
    y += kRowPitch;
  }
  if (connections.empty()) {
    text.draw_text(scene, {n.x0 + 14, y + 2}, "No connections yet", 12.5, roles.primary);
    text.draw_text(scene, {n.x0 + 14, y + 22}, "Add one to get started.", 11, roles.muted);
    y += kEmptyMessage;
  }
  // The button sits after the rows or the empty message, the same order sidebar_height adds them.
  new_button = {n.x0 + 8, y, n.x1 - 8, y + kButtonHeight};
  // Hover uses the pointer stored by pointer_moved, not a live position.
  bool over = new_button.contains(pointer);
  fill_rounded(scene, new_button, 6, over ? roles.accent_e_hover : roles.accent_e);
  text.draw_text_centered_v(scene, new_button, 12, "+  New connection",
                            vorn_ui::TextStyle{12, roles.white});
}

void SidebarState::draw_row(vorn_ui::Scene& scene, const vorn_ui::Theme& theme,
                            const Palette& roles, const vorn_ui::TextRenderer& text, const Rect& r,
                            const ConnectionProfile& profile, size_t index, bool active,
                            bool connected) {
  const double y = r.y0;
  // hovered_row comes from the previous draw's rectangles, so indices shift if the list changed
  // since.
  bool hovered = hovered_row == index;
  // The active fill wins over hover, so the active row shows no hover change.
  if (active)
    fill_rounded(scene, r, 6, roles.selection);
  else if (hovered)
    fill_rounded(scene, r, 6, roles.hover);
  auto look = engine_look(profile.engine, roles);
  fill_rounded(scene, {r.x0 + 8, y + 9, r.x0 + 38, y + 31}, 5, look.color);
  text.draw_text(scene, {r.x0 + 11, y + 13}, look.badge, 10, roles.white);
  // Text starts 46 in from the row's left and keeps 10 clear at the right, hence 56.
  double room = r.width() - 56;
  text.draw_text(scene, {r.x0 + 46, y + 6}, text.elide_to_width(profile.name, 13, room), 13,
                 roles.primary);
  text.draw_text(scene, {r.x0 + 46, y + 22}, text.elide_to_width(target_text(profile), 10.5, room),
                 10.5, roles.muted);
  // The remove button replaces the status dot, and returning early skips the dot; sample profiles
  // never get one.
  if (hovered && !profile.is_sample) {
    Rect b{r.x1 - 26, y + 4, r.x1 - 6, y + 24};
    // Recorded only while hovered, so hit_test can report Remove only for the row hovered at the
    // last draw.
    remove_hits.emplace_back(index, b);
    bool over = b.contains(pointer);
    if (over) fill_rounded(scene, b, 5, roles.hover);
    Color glyph = over ? roles.accent_c : roles.muted;
    Point c = b.center();
    scene.line({c.x - 4, c.y - 4}, {c.x + 4, c.y + 4}, 1.5, glyph);
    scene.line({c.x + 4, c.y - 4}, {c.x - 4, c.y + 4}, 1.5, glyph);
    return;
  }
  scene.fill_circle({r.x1 - 12, y + 12}, 3.5, status_dot(profile, connected, roles));
}

void SidebarState::pointer_moved(Point p) {
  pointer = p;
  // Reset first so a pointer outside every row leaves no row hovered.
  hovered_row.reset();
  for (const auto& [index, rect] : row_hits)
    if (rect.contains(p)) {
      hovered_row = index;
      return;
    }
}

std::optional<SidebarHit> SidebarState::hit_test(Point p) const {
  // NewConnection carries index 0, which means nothing for this kind.
  if (new_button.contains(p)) return SidebarHit{SidebarHit::Kind::NewConnection, 0};
  // Remove rectangles lie inside their row's rectangle, so they must be tested before the rows or
  // a click on one would select the row.
  for (const auto& [index, rect] : remove_hits)
    if (rect.contains(p)) return SidebarHit{SidebarHit::Kind::Remove, index};
  for (const auto& [index, rect] : row_hits)
    if (rect.contains(p)) return SidebarHit{SidebarHit::Kind::Row, index};
  return std::nullopt;
}

}  // namespace db_client
