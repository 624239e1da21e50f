#pragma once
// The schema tree in the lower part of the navigator: schemas, their tables and views, and the
// columns of expanded tables. Rows are flattened from the catalog at every draw as indices into
// it (no text is copied), and only the rows that fit are laid out and painted, so a catalog of
// ten thousand tables costs a draw no more than one of ten.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/results.h"
#include "session/session.h"
#include "views/colors.h"
#include "vorn_ui/event.h"
#include "vorn_ui/geometry.h"
#include "vorn_ui/scene.h"
#include "vorn_ui/text.h"
#include "vorn_ui/theme.h"

namespace db_client {

// The glyph and badge colour of a column's kind; the structure view shares them.
std::string_view kind_glyph(ColumnKind kind);
vorn_ui::Color kind_color(ColumnKind kind, const Palette& roles);

// A column row's text: the name, "  PK" for a primary-key column, else " ·" when NOT NULL, then
// two spaces and the declared type.
std::string column_label(const ColumnInfo& column);

// One flattened row: which schema, table and column of the catalog it shows.
struct TreeRow {
  enum class Kind : uint8_t { Schema, Table, Column };
  Kind kind = Kind::Schema;
  uint32_t schema = 0;
  uint32_t table = 0;
  uint32_t column = 0;
  friend bool operator==(const TreeRow&, const TreeRow&) = default;
};

struct TreeHit {
  enum class Kind : uint8_t { ToggleSchema, ToggleTable, SelectTable };
  Kind kind = Kind::ToggleSchema;
  std::string schema;
  std::string table;  // empty for ToggleSchema
  friend bool operator==(const TreeHit&, const TreeHit&) = default;
};

// Ordering of (schema, table) keys that also looks up string views without copying.
struct TableKeyLess {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return std::pair<std::string_view, std::string_view>(a.first, a.second) <
           std::pair<std::string_view, std::string_view>(b.first, b.second);
  }
};

class SchemaTreeState {
 public:
  // The chevron area of a table row ends here (one unit in the last place above 30.8).
  static constexpr double kChevronEdge = 30.800000000000004;

  std::vector<TreeRow> rows;
  std::optional<SelectedTable> selected;
  std::set<std::string, std::less<>> expanded_schemas{"main"};
  std::set<std::pair<std::string, std::string>, TableKeyLess> expanded_tables;
  vorn_ui::Rect rect;
  vorn_ui::Point pointer;
  size_t scroll_offset = 0;
  double row_height = 24;
  double header_height = 26;

  void update_metrics(const vorn_ui::TextRenderer& text);
  void flatten(const Catalog& catalog);
  // Metrics, rows, paint.
  void draw(vorn_ui::Scene& scene, const vorn_ui::Theme& theme, const vorn_ui::TextRenderer& text,
            const Catalog& catalog);
  std::optional<TreeHit> hit_test(vorn_ui::Point p, const Catalog& catalog) const;

  void toggle_schema(std::string_view name);
  void toggle_table(std::string_view schema, std::string_view table);
  void expand_schema(std::string_view name);
  // Expands the schema and scrolls its row into view at the next draw.
  void focus_schema(std::string_view name);
  void remember_selection(SelectedTable table);
  void scroll_rows(int64_t delta);
  // Rows a wheel event moves the list by: −3 per line, 24 px to a line.
  static int64_t wheel_rows(const vorn_ui::Wheel& wheel);

  size_t visible_rows() const;
  // The rows of the last drawing that show on screen, with where they sit.
  std::vector<std::pair<TreeRow, vorn_ui::Rect>> shown_rows() const;
  double list_top() const { return rect.y0 + header_height; }
  bool schema_expanded(std::string_view name) const;
  bool table_expanded(std::string_view schema, std::string_view table) const;

 private:
  void reveal_pending(const Catalog& catalog);
  void draw_row(vorn_ui::Scene& scene, const vorn_ui::Theme& theme, const Palette& roles,
                const vorn_ui::TextRenderer& text, const Catalog& catalog, const TreeRow& row,
                double top) const;

  std::optional<std::string> m_reveal_schema;
};

}  // namespace db_client
