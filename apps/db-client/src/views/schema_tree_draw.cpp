// Painting the schema tree: the header, then only the rows that fit.
#include <algorithm>
#include <string>

#include "views/schema_tree.h"

namespace db_client {
namespace {

using vorn_ui::Color;
using vorn_ui::Point;
using vorn_ui::Rect;
using vorn_ui::Scene;
using vorn_ui::TextRenderer;

// Draws `s` at `x`, vertically centred in the row starting at `top`.
void text_in_row(Scene& scene, const TextRenderer& text, double x, double top, double height,
                 std::string_view s, double px, Color color) {
  // Centring example: a 24 px row holding 15 px of text puts the text 4.5 px below top.
  double h = text.measure(s, px).height;
  text.draw_text(scene, {x, top + (height - h) / 2}, s, px, color);
}

// Draws `s` so that it ends at `right`, vertically centred in the row.
void right_text_in_row(Scene& scene, const TextRenderer& text, double right, double top,
                       double height, std::string_view s, double px, Color color) {
  auto size = text.measure(s, px);
  text.draw_text(scene, {right - size.width, top + (height - size.height) / 2}, s, px, color);
}

void fill_band(Scene& scene, const Rect& band, Color color) {
  scene.fill_rounded_rect(band, vorn_ui::clamp_radius(band, 5), color);
}

}  // namespace

void SchemaTreeState::draw(Scene& scene, const vorn_ui::Theme& theme, const TextRenderer& text,
                           const Catalog& catalog) {
  // Metrics come first because flatten's reveal and the row count below both use row_height and
  // header_height.
  update_metrics(text);
  flatten(catalog);
  Palette roles = Palette::from(theme);
  // The header occupies the first header_height of the rect; the rows start at list_top.
  text_in_row(scene, text, rect.x0 + 14, rect.y0, header_height, "SCHEMA", 10, roles.muted);
  size_t visible = visible_rows();
  // Only the rows from scroll_offset that fit whole are painted.
  for (size_t d = 0; d < visible && scroll_offset + d < rows.size(); ++d)
    draw_row(scene, theme, roles, text, catalog, rows[scroll_offset + d],
             list_top() + static_cast<double>(d) * row_height);
}

void SchemaTreeState::draw_row(Scene& scene, const vorn_ui::Theme& theme, const Palette& roles,
                               const TextRenderer& text, const Catalog& catalog, const TreeRow& row,
                               double top) const {
  const double h = row_height;
  const double w = rect.x1 - rect.x0;
  // The indices come from the flatten at the start of draw, so they match this catalog.
  const auto& schema = catalog[row.schema];
  if (row.kind == TreeRow::Kind::Schema) {
    bool open = schema_expanded(schema.name);
    text_in_row(scene, text, rect.x0 + 8, top, h, open ? "▾" : "▸", 11, roles.muted);
    text_in_row(scene, text, rect.x0 + 24, top, h, schema.name, 12.5, roles.primary);
    // Schema rows show their table count at the right and have no background.
    right_text_in_row(scene, text, rect.x1 - 12, top, h, std::to_string(schema.tables.size()), 11,
                      roles.muted);
    return;
  }
  const auto& table = schema.tables[row.table];
  Rect band{rect.x0 + 4, top, rect.x1 - 4, top + h};
  bool hovered = band.contains(pointer);
  if (row.kind == TreeRow::Kind::Table) {
    bool chosen = selected && selected->schema == schema.name && selected->table == table.name;
    // Selection takes precedence over hover.
    if (chosen)
      fill_band(scene, band, roles.selection);
    else if (hovered)
      fill_band(scene, band, roles.hover);
    bool open = table_expanded(schema.name, table.name);
    text_in_row(scene, text, rect.x0 + 18, top, h, open ? "▾" : "▸", 10, roles.muted);
    text_in_row(scene, text, rect.x0 + 32, top, h, table.is_view ? "◫" : "▦", 12,
                table.is_view ? roles.accent_d : roles.accent_e);
    text_in_row(scene, text, rect.x0 + 50, top, h,
                text.elide_to_width(table.name, 12.5, std::max(w - 94, 24.0)), 12.5, roles.primary);
    // Row counts appear only for tables whose count is known, never for views.
    if (table.row_count && !table.is_view)
      right_text_in_row(scene, text, rect.x1 - 14, top, h, std::to_string(*table.row_count), 10.5,
                        roles.muted);
    return;
  }
  // Columns have no selection state, only hover.
  if (hovered) fill_band(scene, band, roles.hover);
  const auto& column = table.columns[row.column];
  const double b = theme.badge_size;
  Rect badge{rect.x0 + 34, top + (h - b) / 2, rect.x0 + 34 + b, top + (h + b) / 2};
  Color fill = kind_color(column.kind, roles);
  // The corner radius is half the badge, up to 4, and never negative.
  scene.fill_rounded_rect(badge, std::max(0.0, std::min(b / 2, 4.0)), fill);
  std::string_view glyph = kind_glyph(column.kind);
  auto g = text.measure(glyph, 10);
  // The glyph is centred in the badge and coloured to read on its fill.
  text.draw_text(scene, {badge.x0 + (b - g.width) / 2, badge.y0 + (b - g.height) / 2}, glyph, 10,
                 theme.colors.on_surface(fill));
  text_in_row(scene, text, rect.x0 + 58, top, h,
              text.elide_to_width(column_label(column), 11.5, std::max(w - 68, 24.0)), 11.5,
              roles.muted);
}

}  // namespace db_client
