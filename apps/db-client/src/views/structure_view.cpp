/*
 * Draws the Structure tab for one catalog table. draw_structure makes a Painter holding the scene,
 * palette, measured metrics and a running y. It draws the title, then the columns, keys and
 * indexes sections in that order. Each section writes a label and a header band, then rows that
 * move y down. A section stops adding rows once y reaches the area's bottom. Keys are skipped when
 * no column is a primary key and there are no foreign keys; indexes are skipped when the table has
 * none.
 */
#include "views/structure_view.h"

#include <algorithm>
#include <vector>

#include "views/colors.h"
#include "views/schema_tree.h"

namespace db_client {
namespace {

using vorn_ui::Color;
using vorn_ui::Rect;
using vorn_ui::Scene;
using vorn_ui::TextRenderer;

struct Metrics {
  double row;
  double header_row;
  double title;
  double label;
  static constexpr double gap = 18;

  // Each height is the measured "Ag" height plus padding with a floor: if 12.5-pixel text measures
  // 15, row = max(25, 26) = 26; if it measures 18, row = 28.
  static Metrics of(const TextRenderer& text) {
    auto h = [&](double px) { return text.measure("Ag", px).height; };
    return {std::max(h(12.5) + 10, 26.0), std::max(h(11.5) + 12, 28.0), std::max(h(16) + 10, 30.0),
            std::max(h(11) + 4, 18.0)};
  }
};

struct Caption {
  double x;
  std::string_view text;
};

struct Cell {
  double x;
  std::string text;
  Color color;
};

// Shared state of one structure drawing: where the next row goes and what it draws with.
struct Painter {
  Scene& scene;
  const vorn_ui::Theme& theme;
  const TextRenderer& text;
  const Rect& area;
  Palette roles;
  Metrics m;
  double y;

  // Checked before each row, so the last row drawn may still extend below the area.
  bool past_bottom() const { return y >= area.y1; }

  // Centres text vertically in the band using its measured height.
  void centred(double x, double top, double height, std::string_view s, double px, Color c) {
    double h = text.measure(s, px).height;
    text.draw_text(scene, {x, top + (height - h) / 2}, s, px, c);
  }

  // The label takes m.label above the band, and y ends at the band's bottom edge, where the first
  // row starts.
  void section(std::string_view label, std::initializer_list<Caption> captions) {
    text.draw_text(scene, {area.x0, y}, label, 11, roles.muted);
    Rect band{area.x0, y + m.label, area.x1, y + m.label + m.header_row};
    scene.fill_rect(band, roles.header_fill);
    for (const auto& c : captions)
      centred(area.x0 + c.x + 6, band.y0, m.header_row, c.text, 11.5, roles.primary);
    scene.line({area.x0, band.y1}, {area.x1, band.y1}, 1, roles.border);
    y = band.y1;
  }

  // One row; returns its rectangle for extra marks (the type badge).
  Rect row(bool filled, const std::vector<Cell>& cells) {
    Rect r{area.x0, y, area.x1, y + m.row};
    if (filled) scene.fill_rect(r, roles.alternate_row);
    for (const auto& c : cells)
      if (!c.text.empty()) centred(area.x0 + c.x + 6, r.y0, m.row, c.text, 12.5, c.color);
    y = r.y1;
    return r;
  }

  void badge(const Rect& row, ColumnKind kind) {
    double b = theme.badge_size;
    // The badge square sits at x 178, just left of the Type column at 200, and is centred
    // vertically in the row.
    Rect sq{area.x0 + 178, row.y0 + (m.row - b) / 2, area.x0 + 178 + b, row.y0 + (m.row + b) / 2};
    Color fill = kind_color(kind, roles);
    // Corner radius is half the badge size capped at 4, never negative.
    scene.fill_rounded_rect(sq, std::max(0.0, std::min(b / 2, 4.0)), fill);
    std::string_view glyph = kind_glyph(kind);
    auto g = text.measure(glyph, 10);
    // The glyph is centred by its measured size and coloured by on_surface for the fill beneath
    // it.
    text.draw_text(scene, {sq.x0 + (b - g.width) / 2, sq.y0 + (b - g.height) / 2}, glyph, 10,
                   theme.colors.on_surface(fill));
  }
};

void columns_section(Painter& p, const CatalogTable& table) {
  p.section("COLUMNS", {{0, "Name"}, {200, "Type"}, {360, "Null"}, {430, "Key"}, {510, "Default"}});
  const auto& r = p.roles;
  // Odd rows are filled, giving alternating stripes starting unfilled.
  for (size_t i = 0; i < table.columns.size() && !p.past_bottom(); ++i) {
    const auto& c = table.columns[i];
    Rect row = p.row(
        i % 2 == 1, {{0, c.name, r.primary},
                     {200, c.data_type, r.muted},
                     {360, c.not_null ? "NOT NULL" : "nullable", c.not_null ? r.accent_c : r.muted},
                     {430, c.primary_key ? "PK" : "", r.accent_b},
                     {510, c.default_value.value_or(""), r.muted}});
    p.badge(row, c.kind);
  }
  p.y += Metrics::gap;
}

void keys_section(Painter& p, const CatalogTable& table) {
  bool any_pk = std::any_of(table.columns.begin(), table.columns.end(),
                            [](const ColumnInfo& c) { return c.primary_key; });
  if (!any_pk && table.foreign_keys.empty()) return;
  p.section("KEYS", {{0, "Constraint"}, {220, "Column"}, {360, "References"}});
  const auto& r = p.roles;
  // Primary-key rows are all filled and foreign-key rows all unfilled, so the two groups stand
  // apart instead of striping.
  for (const auto& c : table.columns)
    if (c.primary_key && !p.past_bottom())
      p.row(true, {{0, "PRIMARY KEY", r.accent_b}, {220, c.name, r.primary}, {360, "—", r.muted}});
  for (const auto& fk : table.foreign_keys)
    if (!p.past_bottom())
      p.row(false, {{0, "FOREIGN KEY", r.accent_d},
                    {220, fk.column, r.primary},
                    {360, fk.ref_table + "." + fk.ref_column, r.muted}});
  p.y += Metrics::gap;
}

void indexes_section(Painter& p, const CatalogTable& table) {
  if (table.indexes.empty()) return;
  p.section("INDEXES", {{0, "Index"}, {240, "Unique"}, {330, "Columns"}});
  const auto& r = p.roles;
  for (size_t i = 0; i < table.indexes.size() && !p.past_bottom(); ++i) {
    const auto& ix = table.indexes[i];
    std::string columns;
    // Joins the index columns with ", ": ["a", "b"] gives "a, b".
    for (const auto& c : ix.columns) columns += (columns.empty() ? "" : ", ") + c;
    p.row(i % 2 == 1, {{0, ix.name, r.primary},
                       {240, ix.unique ? "UNIQUE" : "—", ix.unique ? r.accent_a : r.muted},
                       {330, columns, r.muted}});
  }
}

}  // namespace

// The first schema with the selected name is searched for the first table with that name; a miss
// at either level gives nullptr.
const CatalogTable* find_catalog_table(const Catalog& catalog, const SelectedTable& selected) {
  auto schema = std::find_if(catalog.begin(), catalog.end(),
                             [&](const CatalogSchema& s) { return s.name == selected.schema; });
  if (schema == catalog.end()) return nullptr;
  auto table = std::find_if(schema->tables.begin(), schema->tables.end(),
                            [&](const CatalogTable& t) { return t.name == selected.table; });
  return table == schema->tables.end() ? nullptr : &*table;
}

std::string structure_title(const CatalogTable& table) {
  std::string title = table.name + "   (" + std::to_string(table.columns.size()) + " columns";
  // Any present count prints, so a counted zero shows ", 0 rows".
  if (table.row_count) title += ", " + std::to_string(*table.row_count) + " rows";
  return title + ")";
}

void draw_structure(Scene& scene, const vorn_ui::Theme& theme, const TextRenderer& text,
                    const Rect& area, const CatalogTable& table) {
  // y starts at the top and is moved below the title once it is drawn.
  Painter p{scene, theme, text, area, Palette::from(theme), Metrics::of(text), area.y0};
  text.draw_text(scene, {area.x0 + 4, area.y0}, structure_title(table), 16, p.roles.primary);
  p.y = area.y0 + p.m.title;
  columns_section(p, table);
  keys_section(p, table);
  indexes_section(p, table);
}

void draw_structure_tab(Scene& scene, const vorn_ui::Theme& theme, const TextRenderer& text,
                        const Rect& area, const Catalog& catalog,
                        const std::optional<SelectedTable>& selected) {
  // No selection and a selection the catalog no longer has both fall through to the message.
  const CatalogTable* table = selected ? find_catalog_table(catalog, *selected) : nullptr;
  if (table) {
    draw_structure(scene, theme, text, area, *table);
    return;
  }
  text.draw_text(scene, {area.x0 + 8, area.y0 + 8}, kSelectTableForStructure, 14,
                 Palette::from(theme).muted);
}

}  // namespace db_client
