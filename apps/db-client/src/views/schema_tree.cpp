/*
 * Keeps the schema tree's state and turns it into rows, hits and scrolling. flatten rebuilds rows
 * from the catalog using the expanded schema and table sets, then applies any reveal that
 * focus_schema asked for. visible_rows, shown_rows and hit_test all read the same row_height,
 * header_height, rect and scroll_offset, so update_metrics and flatten must run before them for
 * their answers to match what was drawn. Toggles change only the expanded sets; the rows follow at
 * the next flatten.
 */
#include "views/schema_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace db_client {

std::string_view kind_glyph(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Integer:
      return "#";
    case ColumnKind::Real:
      return "~";
    case ColumnKind::Text:
      return "T";
    case ColumnKind::Blob:
      return "B";
    case ColumnKind::Boolean:
      return "?";
    case ColumnKind::Temporal:
      return "@";
    case ColumnKind::Decimal:
      return "$";
    case ColumnKind::Other:
      break;
  }
  return "•";
}

// Temporal blends two accents half and half; Blob and Other share the muted colour.
vorn_ui::Color kind_color(ColumnKind kind, const Palette& roles) {
  switch (kind) {
    case ColumnKind::Integer:
      return roles.accent_d;
    case ColumnKind::Real:
      return roles.accent_a;
    case ColumnKind::Text:
      return roles.accent_b;
    case ColumnKind::Boolean:
      return roles.accent_c;
    case ColumnKind::Temporal:
      return vorn_ui::mix(roles.accent_d, roles.accent_a, 0.5f);
    case ColumnKind::Decimal:
      return roles.accent_e;
    case ColumnKind::Blob:
    case ColumnKind::Other:
      break;
  }
  return roles.muted;
}

std::string column_label(const ColumnInfo& column) {
  std::string label = column.name;
  if (column.primary_key)
    label += "  PK";
  else if (column.not_null)
    label += " ·";
  label += "  ";
  label += column.data_type;
  return label;
}

void SchemaTreeState::update_metrics(const vorn_ui::TextRenderer& text) {
  // Row heights are the measured line height plus padding, never below the defaults of 24 and 26.
  row_height = std::max(text.measure("Ag", 12.5).height + 8, 24.0);
  header_height = std::max(text.measure("Ag", 10).height + 12, 26.0);
}

void SchemaTreeState::flatten(const Catalog& catalog) {
  rows.clear();
  for (uint32_t s = 0; s < catalog.size(); ++s) {
    const auto& schema = catalog[s];
    rows.push_back({TreeRow::Kind::Schema, s, 0, 0});
    // A collapsed schema contributes only its own row.
    if (!schema_expanded(schema.name)) continue;
    for (uint32_t t = 0; t < schema.tables.size(); ++t) {
      rows.push_back({TreeRow::Kind::Table, s, t, 0});
      const auto& table = schema.tables[t];
      // The empty check skips the set lookup when no table is expanded.
      if (expanded_tables.empty() || !table_expanded(schema.name, table.name)) continue;
      for (uint32_t c = 0; c < table.columns.size(); ++c)
        rows.push_back({TreeRow::Kind::Column, s, t, c});
    }
  }
  // The reveal runs after the rows exist, since it looks up the schema's position in them.
  reveal_pending(catalog);
}

void SchemaTreeState::reveal_pending(const Catalog& catalog) {
  if (!m_reveal_schema) return;
  auto it = std::find_if(rows.begin(), rows.end(), [&](const TreeRow& r) {
    return r.kind == TreeRow::Kind::Schema && catalog[r.schema].name == *m_reveal_schema;
  });
  // The request is consumed even when the schema is gone, so it never fires at a later draw.
  m_reveal_schema.reset();
  if (it == rows.end()) return;
  size_t index = static_cast<size_t>(it - rows.begin());
  size_t visible = visible_rows();
  // Only an off-screen row moves the list, which then starts at that row, capped so the last page
  // stays full: with 100 rows, 10 visible and the schema at 95, the offset becomes 90.
  if (index < scroll_offset || index >= scroll_offset + visible)
    scroll_offset = std::min(index, rows.size() > visible ? rows.size() - visible : 0);
}

size_t SchemaTreeState::visible_rows() const {
  // Counts whole rows only: a 200 px rect with a 26 px header and 24 px rows fits floor(174 / 24)
  // = 7; a zero, negative or NaN result gives 0.
  double n = std::floor((rect.y1 - rect.y0 - header_height) / row_height);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

std::vector<std::pair<TreeRow, vorn_ui::Rect>> SchemaTreeState::shown_rows() const {
  std::vector<std::pair<TreeRow, vorn_ui::Rect>> out;
  const size_t visible = visible_rows();
  // Uses the same loop and geometry as draw, so the rectangles match what was painted.
  for (size_t d = 0; d < visible && scroll_offset + d < rows.size(); ++d) {
    const double top = list_top() + static_cast<double>(d) * row_height;
    out.emplace_back(rows[scroll_offset + d],
                     vorn_ui::Rect{rect.x0, top, rect.x1, top + row_height});
  }
  return out;
}

std::optional<TreeHit> SchemaTreeState::hit_test(vorn_ui::Point p, const Catalog& catalog) const {
  if (!rect.contains(p) || p.y < list_top()) return std::nullopt;
  auto slot = static_cast<size_t>(std::floor((p.y - list_top()) / row_height));
  // A partly shown last row is not drawn, so it cannot be pressed either.
  if (slot >= visible_rows()) return std::nullopt;
  size_t index = scroll_offset + slot;
  // The first test catches scroll_offset + slot wrapping around.
  if (index < scroll_offset || index >= rows.size()) return std::nullopt;
  const TreeRow& row = rows[index];
  // The indices come from the last flatten, and a changed catalog can leave them out of range,
  // which yields no hit.
  if (row.schema >= catalog.size()) return std::nullopt;
  const auto& schema = catalog[row.schema];
  if (row.kind == TreeRow::Kind::Schema)
    return TreeHit{TreeHit::Kind::ToggleSchema, schema.name, {}};
  if (row.table >= schema.tables.size()) return std::nullopt;
  const auto& table = schema.tables[row.table];
  // Only table rows have a chevron: a press left of kChevronEdge toggles and elsewhere selects,
  // while a column row selects its table.
  bool chevron = row.kind == TreeRow::Kind::Table && p.x < rect.x0 + kChevronEdge;
  return TreeHit{chevron ? TreeHit::Kind::ToggleTable : TreeHit::Kind::SelectTable, schema.name,
                 table.name};
}

void SchemaTreeState::toggle_schema(std::string_view name) {
  if (auto it = expanded_schemas.find(name); it != expanded_schemas.end())
    expanded_schemas.erase(it);
  else
    expanded_schemas.emplace(name);
}

void SchemaTreeState::toggle_table(std::string_view schema, std::string_view table) {
  // The pair of views finds the key through TableKeyLess without allocating; strings are made only
  // on insert.
  auto key = std::pair<std::string_view, std::string_view>(schema, table);
  if (auto it = expanded_tables.find(key); it != expanded_tables.end())
    expanded_tables.erase(it);
  else
    expanded_tables.emplace(std::string(schema), std::string(table));
}

void SchemaTreeState::expand_schema(std::string_view name) {
  if (!schema_expanded(name)) expanded_schemas.emplace(name);
}

void SchemaTreeState::focus_schema(std::string_view name) {
  expand_schema(name);
  // The scroll happens at the next flatten, once the expanded schema's rows are known.
  m_reveal_schema = std::string(name);
}

void SchemaTreeState::remember_selection(SelectedTable table) { selected = std::move(table); }

void SchemaTreeState::scroll_rows(int64_t delta) {
  size_t visible = visible_rows();
  size_t max_offset = rows.size() > visible ? rows.size() - visible : 0;
  if (delta < 0) {
    // Computed as -(delta + 1) + 1 so that negating the most negative int64 cannot overflow: a
    // delta of -3 gives 3.
    auto back = static_cast<size_t>(-(delta + 1)) + 1;
    scroll_offset = back >= scroll_offset ? 0 : scroll_offset - back;
  } else {
    auto forward = static_cast<size_t>(delta);
    // A forward step larger than max_offset goes straight to the end, which avoids an overflowing
    // sum.
    scroll_offset =
        forward > max_offset ? max_offset : std::min(scroll_offset + forward, max_offset);
  }
  // This also pulls back an offset left past the end after the rows shrank.
  scroll_offset = std::min(scroll_offset, max_offset);
}

int64_t SchemaTreeState::wheel_rows(const vorn_ui::Wheel& wheel) {
  // Pixel deltas become lines at 24 px each: a dy of -48 px is -2 lines and gives 6 rows;
  // fractions truncate toward zero.
  double lines = wheel.kind == vorn_ui::WheelKind::Pixels ? wheel.dy / 24.0 : wheel.dy;
  double rows = std::trunc(-3.0 * lines);
  constexpr auto lo = std::numeric_limits<int64_t>::min();
  constexpr auto hi = std::numeric_limits<int64_t>::max();
  // NaN and out-of-range values are handled before the cast, which would otherwise be undefined.
  if (std::isnan(rows)) return 0;
  if (rows <= static_cast<double>(lo)) return lo;
  if (rows >= static_cast<double>(hi)) return hi;
  return static_cast<int64_t>(rows);
}

bool SchemaTreeState::schema_expanded(std::string_view name) const {
  return expanded_schemas.find(name) != expanded_schemas.end();
}

bool SchemaTreeState::table_expanded(std::string_view schema, std::string_view table) const {
  return expanded_tables.find(std::pair<std::string_view, std::string_view>(schema, table)) !=
         expanded_tables.end();
}

}  // namespace db_client
