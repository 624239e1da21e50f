// The frame, in its fixed order: band heights and grid upkeep, the tab strip, the active tab's
// content (or the empty state), the scrim, the navigator, its toggle, the status bubble, and the
// overlays (height menu, destructive-statement confirmation, new-connection form).
#include <algorithm>
#include <cmath>

#include "views/app.h"

namespace db_client {

using vorn_ui::DrawContext;
using vorn_ui::Rect;

namespace {
constexpr double kTabRadius = 6;
constexpr double kTabTextInset = 14;
constexpr double kTableCaptionPx = 12;
constexpr double kTableCaptionRight = 14;
constexpr double kToggleRadius = 6;
constexpr double kToggleStroke = 1.6;
constexpr double kBubblePx = 11.5;
constexpr double kBubbleMargin = 12;
}  // namespace

// Keeps the frame's time in m_now before any drawing step runs.
void DbClientApp::draw(DrawContext& ctx) {
  m_now = ctx.now;
  Palette pal = Palette::from(ctx.theme);
  // Only an empty window rectangle is taken from the context, so a rectangle already set before
  // the first draw is kept.
  if (m_window.is_empty()) m_window = ctx.window;
  // The navigator animates between layouts: each frame moves it a step and lays out again.
  if (navigator.animating(narrow()) || !navigator.last_narrow) {
    navigator.step(narrow(), ctx.now);
    run_layout_pass(ctx.text);
  }
  // The bands come first because the tab strip, panes and toggle all read m_bands and m_layout,
  // and a changed band height relayouts here.
  refresh_bands(ctx);
  panes_before_draw(ctx);
  draw_tab_strip(ctx, pal);
  draw_content(ctx, pal);
  draw_scrim(ctx, pal);
  // A reveal at or below 0.001 counts as closed, so a navigator that has finished closing is not
  // drawn.
  if (navigator.flap.reveal() > 0.001f) draw_navigator(ctx, pal);
  draw_toggle(ctx, pal);
  draw_status_bubble(ctx);
  // The overlays come last so they paint over everything else; in this order the connection form
  // covers the password prompt, which covers the confirmation banner.
  if (on_query_tab() && resize_menu_open()) draw_resize_menu(ctx);
  if (m_state.pending_confirmation) draw_confirmation(ctx, pal);
  if (password_prompt.open) password_prompt.draw(ctx, m_window);
  if (connection_form.open) draw_connection_form(ctx, pal);
}

void DbClientApp::refresh_bands(DrawContext& ctx) {
  BandHeights measured = measure_bands(ctx.text, ctx.theme);
  if (measured != m_bands) {
    m_bands = measured;
    // A fresh layout pass already computes the editor height, so the check below is skipped after
    // it.
    return run_layout_pass(ctx.text);
  }
  // Typing changes the automatic editor height without any relayout being asked for.
  if (on_query_tab() && has_connections() &&
      layout_query_stack(m_layout.main, m_bands, editor_metrics()).editor_height !=
          m_layout.editor_height)
    run_layout_pass(ctx.text);
}

void DbClientApp::draw_tab_strip(DrawContext& ctx, const Palette& pal) {
  const Rect& m = m_layout.main;
  Rect band{m.x0, m.y0, m.x1, m.y0 + m_bands.tab_strip};
  ctx.scene.fill_rect(band, pal.header_fill);
  ctx.scene.fill_rect({band.x0, band.y1 - 1, band.x1, band.y1}, pal.edge_on(pal.header_fill));

  // The hits are rebuilt on every frame and press_tab reads them, so a click uses the tabs as last
  // drawn; the toggle flag comes from the previous frame because draw_toggle runs later.
  m_tab_hits = layout_tabs(m, m_bands, !m_layout.toggle.is_empty(), ctx.text);
  for (size_t i = 0; i < m_tab_hits.size(); ++i) {
    const auto& hit = m_tab_hits[i];
    // The caption is picked by index i, so the hits must come back in the same order as
    // TAB_CAPTIONS.
    bool active = hit.tab == m_state.session.tab;
    double radius = vorn_ui::clamp_radius(hit.rect, kTabRadius);
    // The active tab always gets the selection fill; the hover fill applies only to inactive tabs
    // under the pointer.
    if (active)
      ctx.scene.fill_rounded_rect(hit.rect, radius, pal.selection);
    else if (hit.rect.contains(m_pointer))
      ctx.scene.fill_rounded_rect(hit.rect, radius, pal.hover);
    ctx.text.draw_text_centered_v(ctx.scene, hit.rect, kTabTextInset, TAB_CAPTIONS[i],
                                  {TAB_CAPTION_PX, active ? pal.primary : pal.muted});
  }

  const auto& table = m_state.session.selected_table;
  if (!table) return;
  std::string caption = table->schema + " \u00b7 " + table->table;
  // The caption is right-aligned and starts at least 12 px past the last tab; with no room left it
  // is skipped, otherwise it is elided to fit.
  double tabs_end = m_tab_hits.empty() ? m.x0 : m_tab_hits.back().rect.x1 + 12;
  double room = m.x1 - kTableCaptionRight - tabs_end;
  if (room <= 0) return;
  caption = ctx.text.elide_to_width(caption, kTableCaptionPx, room);
  auto size = ctx.text.measure(caption, kTableCaptionPx);
  ctx.text.draw_text(
      ctx.scene,
      {m.x1 - kTableCaptionRight - size.width, band.y0 + (band.height() - size.height) / 2},
      caption, kTableCaptionPx, pal.muted);
}

void DbClientApp::draw_content(DrawContext& ctx, const Palette& pal) {
  // Both button rectangles are cleared on every frame, so press_confirmation hits nothing unless
  // the banner draws them again.
  m_confirm_cancel = {};
  m_confirm_run = {};
  // With no saved connection the empty state replaces all tab content.
  if (!has_connections()) return draw_empty_state(ctx);
  switch (m_state.session.tab) {
    case WorkspaceTab::Query:
      return draw_query_tab(ctx, pal);
    case WorkspaceTab::Data:
      return draw_data_tab(ctx, pal);
    case WorkspaceTab::Structure:
      return draw_structure_tab(ctx, pal);
  }
}

void DbClientApp::draw_scrim(DrawContext& ctx, const Palette& pal) {
  if (m_layout.scrim.is_empty()) return;
  // The reveal is scaled to at most half opacity: a reveal of 0.5 gives 64, and a full reveal
  // gives 128.
  long alpha = std::lround(128.0 * double(navigator.flap.reveal()));
  ctx.scene.fill_rect(m_layout.scrim,
                      pal.scrim.with_alpha(static_cast<uint8_t>(std::clamp(alpha, 0L, 255L))));
}

void DbClientApp::draw_toggle(DrawContext& ctx, const Palette& pal) {
  if (!toggle_shown(narrow(), navigator.flap.reveal())) {
    // A hidden toggle also clears its rectangle, so press_toggle and the hover check cannot hit
    // it.
    m_layout.toggle = {};
    return;
  }
  m_layout.toggle = toggle_rect(m_layout, m_bands, true);
  const Rect& r = m_layout.toggle;
  bool hovered = r.contains(m_pointer);
  vorn_ui::surface::card(ctx.scene, ctx.theme, r, kToggleRadius,
                         hovered ? pal.hover : pal.header_fill);
  auto [cx, cy] = r.center();
  // Past half reveal the icon is an X of two 10 px diagonals; otherwise it is three 12 px bars
  // spaced 5 px apart.
  if (navigator.flap.reveal() > 0.5f) {
    ctx.scene.line({cx - 5, cy - 5}, {cx + 5, cy + 5}, kToggleStroke, pal.primary);
    ctx.scene.line({cx + 5, cy - 5}, {cx - 5, cy + 5}, kToggleStroke, pal.primary);
    return;
  }
  for (double dy : {-5.0, 0.0, 5.0})
    ctx.scene.line({cx - 6, cy + dy}, {cx + 6, cy + dy}, kToggleStroke, pal.primary);
}

void DbClientApp::draw_status_bubble(DrawContext& ctx) {
  std::string text = status_text();
  // A change of text restarts the bubble's visibility. The first draw always counts as a change,
  // because no text has been shown yet.
  if (!m_bubble_text || *m_bubble_text != text) {
    status_bubble.poke(ctx.now);
    m_bubble_text = text;
  }
  const Rect& w = m_window;
  auto [pw, ph] = vorn_ui::status_bubble::pill_size(ctx.text, text, kBubblePx);
  // The pill sits in the window's bottom-right corner, 12 px in from both edges.
  Rect pill{w.x1 - kBubbleMargin - pw, w.y1 - kBubbleMargin - ph, w.x1 - kBubbleMargin,
            w.y1 - kBubbleMargin};
  // Hovering reaches 40 px left of and 24 px above the pill, out to the window corner; pinning
  // keeps it shown as if hovered.
  Rect hover_zone{pill.x0 - 40, pill.y0 - 24, w.x1, w.y1};
  status_bubble.set_hover(status_pinned || hover_zone.contains(m_pointer), ctx.now);
  float alpha = status_bubble.alpha(ctx.now);
  if (alpha <= 0) return;
  ctx.scene.push_layer(alpha, {pill.x0 - 12, pill.y0 - 14, pill.x1 + 12, pill.y1 + 14});
  vorn_ui::status_bubble::draw_pill(ctx.scene, ctx.text, ctx.theme, pill, text, kBubblePx);
  ctx.scene.pop_layer();
}

}  // namespace db_client
