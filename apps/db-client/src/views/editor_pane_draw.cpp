// Painting the Query tab's controls in their fixed order.
#include <algorithm>

#include "core/sample.h"
#include "views/colors.h"
#include "views/editor_pane.h"

namespace db_client {

using namespace pane_style;
using vorn_ui::Rect;
using vorn_ui::TextStyle;

namespace {

// Run and Snippets both take their top and bottom from the band minus this inset; snippets_rect
// copies run_rect's y0 and y1, so the two buttons always share a height.
constexpr double TOOLBAR_INSET = 6;    // buttons from the band's top and bottom
constexpr double LABEL_INSET = 14;     // Run's label and shortcut from the button's edges
constexpr double SHORTCUT_GAP = 16;    // between Run's label and its shortcut
constexpr double SNIPPETS_INSET = 12;  // Snippets' label from its left edge
constexpr double BUTTON_GAP = 8;
constexpr double BUTTON_RADIUS = 6;
constexpr double MENU_RADIUS = 8;

// Centres the text only vertically; the caller chooses the left edge x. The text's own measured
// height is used, so with box y0 = 10, height 30 and a text height of 14, the text's top lands at
// 18.
void draw_centered(vorn_ui::DrawContext& ctx, const Rect& box, double x, std::string_view text,
                   double px, vorn_ui::Color color) {
  double h = ctx.text.measure(text, px).height;
  ctx.text.draw_text(ctx.scene, {x, box.y0 + (box.height() - h) * 0.5}, text, px, color);
}

// Muted, and any value not listed in the switch, falls through to palette.muted.
vorn_ui::Color tone_color(const Palette& palette, HeaderTone tone) {
  switch (tone) {
    case HeaderTone::Busy:
      return palette.accent_e;
    case HeaderTone::Success:
      return palette.accent_a;
    case HeaderTone::Error:
      return palette.accent_c;
    case HeaderTone::Muted:
      break;
  }
  return palette.muted;
}

}  // namespace

// The paint order sets what overlaps what. The toolbar, editor and divider come first, then the
// header and grid, and the snippets menu last so it covers the grid. The header is skipped while a
// confirmation is pending.
void QueryEditorPane::draw(vorn_ui::DrawContext& ctx, const QueryTabFrame& frame,
                           const Session& session, ResultGrid& grid) {
  draw_toolbar(ctx, frame.toolbar, session.running.has_value());
  editor.editor.draw_embedded(ctx);
  divider.draw(ctx);
  Rect header = frame.results_header;
  if (session.query_result) {
    // The grid's top is recomputed every frame from the editor's bottom, before the grid is drawn.
    grid.rect.y0 = query_grid_top(editor.editor.rect().y1, grid.rect.y1, ctx.theme.scale);
    // The grid moves up into the header band; the text centres in what stays visible, so its
    // descenders are not painted over.
    header.y1 = std::max(header.y0, std::min(header.y1, grid.rect.y0));
  }
  if (!frame.confirmation_pending) draw_results_header(ctx, header, frame.main_x0, session);
  if (session.query_result) grid.draw(ctx.scene, ctx.theme, ctx.text, *session.query_result);
  if (snippets_open) draw_snippets_menu(ctx);
}

void QueryEditorPane::draw_toolbar(vorn_ui::DrawContext& ctx, const Rect& band, bool running) {
  // The band is filled first so both buttons paint on top of it.
  const Palette palette = Palette::from(ctx.theme);
  ctx.scene.fill_rect(band, palette.surface);

  // The button keeps its width while running, so nothing beside it moves.
  double w1 = ctx.text.measure(RUN_LABEL, RUN_LABEL_PX).width;
  double w2 = ctx.text.measure(RUN_SHORTCUT, SHORTCUT_PX).width;
  // With w1 = 30 and w2 = 40, the width is 30 + 14 + 16 + 40 + 14 = 114, unless RUN_MIN_WIDTH is
  // larger. The Cancel label is drawn inside this same width.
  double run_w = std::max(w1 + LABEL_INSET + SHORTCUT_GAP + w2 + LABEL_INSET, RUN_MIN_WIDTH);
  // run_rect is kept as a member; hover and press_toolbar hit-test against it, so hit areas are
  // those of the last painted frame.
  run_rect = {band.x0 + 10, band.y0 + TOOLBAR_INSET, band.x0 + 10 + run_w, band.y1 - TOOLBAR_INSET};
  // The clamped radius is used only by the idle fill; the running card is given BUTTON_RADIUS
  // directly.
  const double radius = vorn_ui::clamp_radius(run_rect, BUTTON_RADIUS);
  if (running) {
    vorn_ui::surface::card(ctx.scene, ctx.theme, run_rect, BUTTON_RADIUS,
                           run_hover ? palette.hover : palette.neutral_control);
    draw_centered(ctx, run_rect, run_rect.x0 + LABEL_INSET, CANCEL_LABEL, RUN_LABEL_PX,
                  palette.accent_c);
  } else {
    vorn_ui::Color run_fill = run_hover ? palette.accent_e_hover : palette.accent_e;
    ctx.scene.fill_rounded_rect(run_rect, radius, run_fill);
    draw_centered(ctx, run_rect, run_rect.x0 + LABEL_INSET, RUN_LABEL, RUN_LABEL_PX,
                  palette.white);
    // Right-aligns the shortcut: its right edge sits LABEL_INSET inside the button's right edge.
    draw_centered(ctx, run_rect, run_rect.x1 - LABEL_INSET - w2, RUN_SHORTCUT, SHORTCUT_PX,
                  palette.on(palette.accent_e));
  }

  double w = ctx.text.measure(SNIPPETS_LABEL, SNIPPETS_LABEL_PX).width;
  // The label plus SNIPPETS_INSET on each side, but never narrower than SNIPPETS_MIN_WIDTH.
  double snip_w = std::max(w + 2 * SNIPPETS_INSET, SNIPPETS_MIN_WIDTH);
  snippets_rect = {run_rect.x1 + BUTTON_GAP, run_rect.y0, run_rect.x1 + BUTTON_GAP + snip_w,
                   run_rect.y1};
  // The button stays highlighted while its menu is open, even without hover.
  vorn_ui::Color fill = snippets_open || snippets_hover ? palette.hover : palette.neutral_control;
  vorn_ui::surface::card(ctx.scene, ctx.theme, snippets_rect, BUTTON_RADIUS, fill);
  draw_centered(ctx, snippets_rect, snippets_rect.x0 + SNIPPETS_INSET, SNIPPETS_LABEL,
                SNIPPETS_LABEL_PX, palette.primary);
}

void QueryEditorPane::draw_results_header(vorn_ui::DrawContext& ctx, const Rect& band, double x,
                                          const Session& session) const {
  const Palette palette = Palette::from(ctx.theme);
  ResultsHeaderText header = results_header_text(session);
  // The text starts 12 past main_x0. The elision width band.x1 - 4 - x keeps a 4-unit margin at
  // the band's right edge.
  x += 12;
  // A long error stays on its line rather than running past the window.
  std::string shown = ctx.text.elide_to_width(header.text, HEADER_PX, band.x1 - 4 - x);
  draw_centered(ctx, band, x, shown, HEADER_PX, tone_color(palette, header.tone));
}

// The menu sits 2 below the Snippets button, aligned to its left edge, at a fixed size. Both
// snippet_at and draw_snippets_menu use this rect, so hit-testing and painting agree.
Rect QueryEditorPane::snippets_menu_rect() const {
  const Rect& s = snippets_rect;
  return {s.x0, s.y1 + 2, s.x0 + SNIPPET_MENU_WIDTH, s.y1 + 2 + SNIPPET_MENU_HEIGHT};
}

std::optional<size_t> QueryEditorPane::snippet_at(vorn_ui::Point p) const {
  Rect m = snippets_menu_rect();
  // The left edge is inclusive and the right edge exclusive. There is no bottom test here; rows
  // past the snippet count are rejected by the size check below.
  if (p.x < m.x0 || p.x >= m.x0 + SNIPPET_MENU_WIDTH || p.y < m.y0) return std::nullopt;
  auto k = static_cast<size_t>((p.y - m.y0) / SNIPPET_ROW);
  if (k >= sample_snippets().size()) return std::nullopt;
  return k;
}

void QueryEditorPane::draw_snippets_menu(vorn_ui::DrawContext& ctx) const {
  const Palette palette = Palette::from(ctx.theme);
  Rect m = snippets_menu_rect();
  ctx.scene.fill_rounded_rect(m, vorn_ui::clamp_radius(m, MENU_RADIUS),
                              vorn_ui::chrome::shell::panel_ground(ctx.theme));
  vorn_ui::surface::edge_outline(ctx.scene, m, MENU_RADIUS,
                                 vorn_ui::chrome::shell::panel_border(ctx.theme));
  auto snippets = sample_snippets();
  for (size_t k = 0; k < snippets.size(); ++k) {
    // Rows stack from the menu's top at SNIPPET_ROW each, the same spacing snippet_at divides by.
    double top = m.y0 + SNIPPET_ROW * static_cast<double>(k);
    Rect row{m.x0, top, m.x1, top + SNIPPET_ROW};
    // snippet_hover is only set by hover while the menu is open.
    if (snippet_hover == k) ctx.scene.fill_rect(row, palette.hover);
    draw_centered(ctx, row, m.x0 + 12, snippets[k].name, SNIPPET_NAME_PX, palette.primary);
  }
}

}  // namespace db_client
