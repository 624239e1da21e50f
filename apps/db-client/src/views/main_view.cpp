// The main area's own frames: the empty state, the Data and Structure tab frames, the
// destructive-statement confirmation banner, and the status text shown in the bubble.
#include <algorithm>
#include <string>

#include "views/app.h"

namespace db_client {

using vorn_ui::DrawContext;
using vorn_ui::Rect;

namespace {

constexpr double kCaptionPx = 13;
constexpr double kHintPx = 14;
constexpr double kCaptionLeft = 12;
// Two spaces, a middle dot and two spaces, placed between the parts of the status text.
constexpr std::string_view kSeparator = "  \u00b7  ";

// The confirmation panel's geometry.
constexpr double kPanelMaxWidth = 520;
constexpr double kPanelHeight = 238;
constexpr double kPanelRadius = 10;
constexpr double kPanelPad = 24;
constexpr double kPreviewRadius = 6;
// The preview is first cut to this many code points. The width-based elision after it then
// measures a short string, even when the statement is very long.
constexpr size_t kPreviewChars = 220;

// In UTF-8 a continuation byte has the bit pattern 10xxxxxx; every other byte starts a code point.
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Line breaks and tabs would draw as boxes in a one-line preview.
std::string one_line(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r' || c == '\t'; }, ' ');
  return text;
}

// The sum covers every schema in the catalog, not just the selected one.
std::string tables_text(const Catalog& catalog) {
  size_t n = 0;
  for (const auto& schema : catalog) n += schema.tables.size();
  return std::to_string(n) + " tables";
}

// A linear search by schema name, then table name. It returns nullptr when the selection is not in
// the catalog, and callers treat that as "nothing to show".
const CatalogTable* find_table(const Catalog& catalog, const SelectedTable& selected) {
  for (const auto& schema : catalog) {
    if (schema.name != selected.schema) continue;
    for (const auto& table : schema.tables)
      if (table.name == selected.table) return &table;
  }
  return nullptr;
}

}  // namespace

// Counts the lead bytes of code points and cuts just before the lead byte of code point `count +
// 1`, so a multi-byte sequence is never split. Example: "héllo" with count 2 returns "hé", three
// bytes. A count of 0 returns an empty string, and text with no more than `count` code points
// comes back whole.
std::string first_code_points(std::string_view text, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
    if (seen == count) return std::string(text.substr(0, i));
    ++seen;
  }
  return std::string(text);
}

// The result reads profile name · engine · table count · status word, or "No connection" · status
// word. Only Success carries the session's own status text; Error shows just "error".
std::string DbClientApp::status_text() const {
  const Session& s = m_state.session;
  std::string text;
  if (const auto* profile = s.active_profile()) {
    text = profile->name;
    text.append(kSeparator).append(engine_label(profile->engine));
    text.append(kSeparator).append(tables_text(s.catalog));
  } else {
    text = "No connection";
  }
  text.append(kSeparator);
  switch (s.status.kind) {
    case StatusKind::Idle:
      return text + "ready";
    case StatusKind::Busy:
      return text + "working\u2026";
    case StatusKind::Success:
      return text + s.status.text;
    case StatusKind::Error:
      return text + "error";
  }
  // Reached only when the status kind holds a value outside the listed enumerators.
  return text;
}

void DbClientApp::draw_empty_state(DrawContext& ctx) { m_empty_state.draw(ctx); }

void DbClientApp::draw_data_tab(DrawContext& ctx, const Palette& pal) {
  const Session& s = m_state.session;
  const Rect& m = m_layout.main;
  Rect band{m.x0, m.y0 + m_bands.tab_strip, m.x1, m.y0 + m_bands.tab_strip + m_bands.toolbar};
  ctx.scene.fill_rect(band, pal.surface);
  // The hint is shown until a table is selected and a page of its rows has been loaded.
  if (!s.selected_table || !s.data_page) {
    ctx.text.draw_text_centered_v(ctx.scene, band, kCaptionLeft,
                                  "Select a table in the schema browser to view its rows.",
                                  {kHintPx, pal.muted});
    return;
  }
  const auto* table = find_table(s.catalog, *s.selected_table);
  // The total is 0 when the table is not in the catalog or has no row count.
  uint64_t total = table && table->row_count ? *table->row_count : 0;
  // Rows are numbered from 1 and the last shown row is capped at the total. Example: offset 100, a
  // page of 50 rows and a total of 120 give "rows 101–120 of 120".
  uint64_t first = s.browse_offset + 1;
  uint64_t last = std::min<uint64_t>(s.browse_offset + s.data_page->rows.size(), total);
  std::string caption = s.selected_table->schema + "." + s.selected_table->table +
                        "   \u00b7   rows " + std::to_string(first) + "\u2013" +
                        std::to_string(last) + " of " + std::to_string(total);
  caption = ctx.text.elide_to_width(caption, kCaptionPx, band.width() - 2 * kCaptionLeft);
  ctx.text.draw_text_centered_v(ctx.scene, band, kCaptionLeft, caption, {kCaptionPx, pal.primary});
  draw_data_grid(ctx, pal);
}

void DbClientApp::draw_structure_tab(DrawContext& ctx, const Palette& pal) {
  const Session& s = m_state.session;
  const Rect& area = m_layout.structure;
  // The structure view needs the table's catalog entry, so a selection missing from the catalog
  // falls through to the hint.
  if (s.selected_table && find_table(s.catalog, *s.selected_table))
    return draw_structure(ctx, pal, area);
  ctx.text.draw_text(ctx.scene, {area.x0 + 8, area.y0 + 8},
                     "Select a table to inspect its structure.", kHintPx, pal.muted);
}

// Precondition: a confirmation is pending, because the preview dereferences it. The scrim covers
// the whole window, and the panel is centred and at most 520px wide. The button rectangles are
// stored on every draw, so presses are tested against where the buttons were last painted.
void DbClientApp::draw_confirmation(DrawContext& ctx, const Palette& pal) {
  const Rect& w = m_window;
  ctx.scene.fill_rect(w, pal.scrim);
  double pw = std::min(w.width(), kPanelMaxWidth);
  double x0 = w.x0 + (w.width() - pw) / 2;
  double y0 = w.y0 + (w.height() - kPanelHeight) / 2;
  Rect p{x0, y0, x0 + pw, y0 + kPanelHeight};
  ctx.scene.fill_rounded_rect(p, vorn_ui::clamp_radius(p, kPanelRadius),
                              vorn_ui::chrome::shell::panel_ground(ctx.theme));
  vorn_ui::surface::edge_outline(ctx.scene, p, kPanelRadius,
                                 vorn_ui::chrome::shell::panel_border(ctx.theme));

  ctx.text.draw_text(ctx.scene, {p.x0 + kPanelPad, p.y0 + 22}, "Run destructive statement?", 18,
                     pal.primary);
  std::string connection = "No active connection";
  if (const auto* profile = m_state.session.active_profile())
    connection = "Connection: " + profile->name + " \u00b7 " + target_text(*profile);
  ctx.text.draw_text(ctx.scene, {p.x0 + kPanelPad, p.y0 + 52},
                     ctx.text.elide_to_width(connection, 12, pw - 2 * kPanelPad), 12, pal.muted);

  Rect box{p.x0 + kPanelPad, p.y0 + 74, p.x1 - kPanelPad, p.y0 + 144};
  ctx.scene.fill_rounded_rect(box, vorn_ui::clamp_radius(box, kPreviewRadius), pal.code_box);
  std::string preview = one_line(first_code_points(*m_state.pending_confirmation, kPreviewChars));
  ctx.text.draw_text(ctx.scene, {box.x0 + 10, box.y0 + 10},
                     ctx.text.elide_to_width(preview, 12, box.width() - 20), 12, pal.primary);
  ctx.text.draw_text(ctx.scene, {p.x0 + kPanelPad, p.y0 + 162},
                     "This cannot be undone by the database client.", 11.5, pal.accent_c);

  // Both buttons hang from the panel's bottom-right corner: Cancel is 88px wide, Run is 76px, with
  // 10px between them, both 32px tall and 16px above the bottom.
  m_confirm_cancel = {p.x1 - 194, p.y1 - 48, p.x1 - 106, p.y1 - 16};
  m_confirm_run = {p.x1 - 96, p.y1 - 48, p.x1 - 20, p.y1 - 16};
  using vorn_ui::Button;
  using vorn_ui::ButtonStyle;
  Button::paint(ctx.scene, ctx.text, ctx.theme, m_confirm_cancel, "Cancel", ButtonStyle::Neutral,
                {.hovered = m_confirm_cancel.contains(m_pointer)});
  Button::paint(ctx.scene, ctx.text, ctx.theme, m_confirm_run, "Run", ButtonStyle::Destructive,
                {.hovered = m_confirm_run.contains(m_pointer)});
}

}  // namespace db_client
