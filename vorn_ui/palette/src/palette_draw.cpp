// The command palette's geometry, painting and accessibility tree.
#include <cmath>

#include "vorn_ui/button.h"
#include "vorn_ui/palette.h"

namespace vorn_ui {
namespace {

// Card and row sizes shared by layout, row_rect and the drawing methods; the query strip and each
// result row have the same height.
constexpr double kMaxWidth = 640;
constexpr double kInputRow = 44;
constexpr double kRow = 44;
constexpr double kPad = 16;
constexpr double kTitlePx = 13;
constexpr double kDetailPx = 11.5;
constexpr double kButtonHeight = 30;
constexpr double kRadius = 10;
// Below the results: room for one line of status text clear of the card's rounded edge.
constexpr double kStatusRow = 30;

constexpr char kChevron[] = "\xe2\x80\xba";  // a single right-pointing angle quotation mark
constexpr char kPlaceholder[] = "Search commands and objects\xe2\x80\xa6";

// Every palette text is sans-serif; bold is used only for headings.
TextStyle style(double px, Color color, bool bold = false) {
  return TextStyle{px, color, FontFamily::Sans, bold};
}

}  // namespace

// Computes every rect that drawing, hit-testing and accessibility read, from the top down. The
// card is centred horizontally, at most kMaxWidth and at least 120 wide, and its bottom is
// wherever y ends. Example: a 1000 by 800 window gives width min(640, 968) = 640, x0 = round(360 /
// 2) = 180 and y0 = round(96) = 96.
void CommandPalette::layout(const UiContext& ctx) {
  m_window = ctx.window;
  const double width = std::max(120.0, std::min(kMaxWidth, m_window.width() - 32));
  const double x0 = std::round((m_window.width() - width) / 2);
  const double y0 = std::round(std::max(16.0, m_window.height() * 0.12));
  const double line = m_input->content_height();
  // Centres the input vertically in the strip: with a line height of 20, it spans y0 + 12 to y0 +
  // 32.
  m_input_rect = {x0 + kPad, y0 + (kInputRow - line) / 2, x0 + width - kPad,
                  y0 + (kInputRow + line) / 2};
  m_input->apply_layout_external(m_input_rect);
  // The extra 1 leaves room for the divider drawn under the strip.
  double y = y0 + kInputRow + 1;
  // Rects the current stage does not use are emptied, so a stale rect never catches the pointer.
  m_list = {};
  m_panel = {};
  m_parameter_rect = {};
  m_primary_button = {};
  m_secondary_button = {};
  // The primary button is 150 wide against the right padding, and the secondary button is 90 wide,
  // 8 to its left. Afterwards y moves past the buttons plus a 12 gap.
  auto buttons = [&](bool secondary) {
    m_primary_button = {x0 + width - kPad - 150, y, x0 + width - kPad, y + kButtonHeight};
    if (secondary) {
      m_secondary_button = {m_primary_button.x0 - 98, y, m_primary_button.x0 - 8,
                            y + kButtonHeight};
    }
    y += kButtonHeight + 12;
  };
  switch (m_stage) {
    case Stage::Closed:
    case Stage::Searching: {
      // Counts the rows visible from the scroll offset; the inner min stops the subtraction from
      // wrapping when m_scroll exceeds the result count. The list keeps at least one row's height,
      // so "No matches" has room.
      const size_t rows =
          std::min(kVisibleRows, m_results.size() - std::min(m_scroll, m_results.size()));
      m_list = {x0, y + 4, x0 + width, y + 4 + std::max<double>(rows, 1) * kRow};
      y = m_list.y1 + 4;
      if (!m_status.empty()) y += kStatusRow;
      break;
    }
    case Stage::Parameter: {
      // The panel starts with zero height, and its bottom is set once the switch has finished.
      m_panel = {x0, y, x0 + width, y};
      y += 34;  // the parameter's label
      m_parameter_rect = {x0 + kPad + 8, y + (34 - line) / 2, x0 + width - kPad - 8,
                          y + (34 + line) / 2};
      m_parameter->apply_layout_external(m_parameter_rect);
      y += 34 + 12;
      buttons(true);
      break;
    }
    case Stage::Confirm:
      m_panel = {x0, y, x0 + width, y};
      y += 62;
      buttons(true);
      break;
    case Stage::Running:
      m_panel = {x0, y, x0 + width, y};
      y += 52;
      buttons(false);
      break;
    case Stage::Message:
      m_panel = {x0, y, x0 + width, y};
      y += 40;
      buttons(winding_down());  // Cancel again while a cancelled operation still winds down
      // Without winding down, the only button is Back, which paints and hit-tests the secondary
      // rect; moving that rect to the primary slot puts Back on the right.
      if (!winding_down()) {
        m_secondary_button = m_primary_button;  // one button: back to the search
        m_primary_button = {};
      }
      break;
  }
  m_panel.y1 = y;
  m_card = {x0, y0, x0 + width, y};
}

// Returns an empty rect outside Searching and for rows before the scroll offset, past the results
// or beyond the visible window. Example: with scroll 2, row 4 starts at m_list.y0 + 2 * 44 =
// m_list.y0 + 88 and is inset 6 on each side.
Rect CommandPalette::row_rect(size_t index) const {
  if (m_stage != Stage::Searching || index < m_scroll || index >= m_results.size() ||
      index >= m_scroll + kVisibleRows) {
    return {};
  }
  const double y = m_list.y0 + static_cast<double>(index - m_scroll) * kRow;
  return {m_list.x0 + 6, y, m_list.x1 - 6, y + kRow};
}

void CommandPalette::draw_status(DrawContext& ctx, const Rect& area) {
  if (m_status.empty()) return;
  const Colors& c = ctx.theme.colors;
  // Elides the status to the area's width minus padding on both sides; errors use accent3 instead
  // of the secondary text colour.
  const std::string text =
      ctx.text.elide_to_width(m_status, kDetailPx + 0.5, area.width() - 2 * kPad);
  ctx.text.draw_text_centered_v(
      ctx.scene, area, kPad, text,
      style(kDetailPx + 0.5, m_status_error ? c.accent3 : c.text_secondary));
}

void CommandPalette::paint_button(DrawContext& ctx, const Rect& rect, std::string_view label,
                                  ButtonStyle button_style, bool disabled) const {
  // Hover comes from the last pointer position the palette holds; with no pointer position, no
  // button is hovered.
  Button::paint(ctx.scene, ctx.text, ctx.theme, rect, label, button_style,
                {.hovered = m_pointer && rect.contains(*m_pointer), .disabled = disabled});
}

// The query line; the action's label replaces it while asking or running.
void CommandPalette::draw_heading(DrawContext& ctx) {
  // The placeholder is drawn only when both the committed text and the preedit are empty, so IME
  // composition hides it. Other stages show the chosen action's label, followed by its resource
  // title when there is one.
  const Colors& c = ctx.theme.colors;
  if (m_stage == Stage::Searching) {
    if (m_input->text().empty() && m_input->preedit().empty()) {
      ctx.text.draw_text(ctx.scene, m_input_rect.origin(), kPlaceholder,
                         style(kTitlePx, c.text_secondary));
    }
    m_input->draw(ctx);
  } else if (m_spec) {
    const std::string heading = m_resource_title.empty()
                                    ? m_spec->label()
                                    : m_spec->label() + " \xe2\x80\x94 " + m_resource_title;
    ctx.text.draw_text(ctx.scene, m_input_rect.origin(),
                       ctx.text.elide_to_width(heading, kTitlePx, m_input_rect.width()),
                       style(kTitlePx, c.text, true));
  }
}

// Each row is laid out from the right: an optional chevron, then the section, and the title and
// detail get what is left. Example: a 628-wide row with a 60-wide section and no chevron gives
// text_w = 628 - 20 - 60 - 12 = 536.
void CommandPalette::draw_results(DrawContext& ctx) {
  Scene& scene = ctx.scene;
  const Colors& c = ctx.theme.colors;
  if (m_results.empty()) {
    ctx.text.draw_text_centered_v(scene, {m_list.x0, m_list.y0, m_list.x1, m_list.y0 + kRow}, kPad,
                                  "No matches", style(kTitlePx, c.text_secondary));
  }
  scene.push_clip(m_list);
  for (size_t i = m_scroll; i < m_results.size() && i < m_scroll + kVisibleRows; ++i) {
    const Rect row = row_rect(i);
    const SearchResult& r = m_results[i];
    if (m_selected == i) {
      scene.fill_rounded_rect(row, 6, c.accent5.with_alpha(46));
    } else if (m_hovered == i) {
      scene.fill_rounded_rect(row, 6, c.foreground.with_alpha(14));
    }
    const bool chevron = m_selected == i && m_selected_has_more;
    const double chevron_w = chevron ? ctx.text.measure(kChevron, kTitlePx).width + 8 : 0;
    const double section_w = ctx.text.measure(r.section, kDetailPx).width;
    const double text_w = row.width() - 20 - section_w - chevron_w - 12;
    const bool has_detail = r.detail && !r.detail->empty();
    // With a detail line, the title sits 5 below the row top and the detail at 24; without one,
    // the title is centred using a 1.25 line height: (44 - 16.25) / 2 = 13.875.
    const double title_y = has_detail ? row.y0 + 5 : row.y0 + (kRow - kTitlePx * 1.25) / 2;
    ctx.text.draw_text(scene, {row.x0 + 10, title_y},
                       ctx.text.elide_to_width(r.title, kTitlePx, text_w), style(kTitlePx, c.text));
    if (has_detail) {
      ctx.text.draw_text(scene, {row.x0 + 10, row.y0 + 24},
                         ctx.text.elide_to_width(*r.detail, kDetailPx, text_w),
                         style(kDetailPx, c.text_secondary));
    }
    ctx.text.draw_text(
        scene, {row.x1 - 10 - chevron_w - section_w, row.y0 + (kRow - kDetailPx * 1.25) / 2},
        r.section, style(kDetailPx, c.text_secondary));
    if (chevron) {
      ctx.text.draw_text(scene,
                         {row.x1 - 10 - chevron_w + 8, row.y0 + (kRow - kTitlePx * 1.25) / 2},
                         kChevron, style(kTitlePx, c.text_secondary));
    }
  }
  scene.pop_clip();
  // The status goes below the list, outside its clip, in the row that layout reserved when there
  // is status text.
  draw_status(ctx, {m_card.x0, m_list.y1, m_card.x1, m_list.y1 + 4 + kStatusRow});
}

void CommandPalette::draw_parameter(DrawContext& ctx) {
  Scene& scene = ctx.scene;
  const Colors& c = ctx.theme.colors;
  // Only the Parameter stage calls this, and choose enters that stage only when the spec has a
  // parameter.
  const auto& p = *m_spec->parameter();
  ctx.text.draw_text_centered_v(scene, {m_panel.x0, m_panel.y0, m_panel.x1, m_panel.y0 + 34}, kPad,
                                p.label, style(kDetailPx + 0.5, c.text_secondary));
  // The field background spans the full 34-high row and reaches 8 further left and right than the
  // text rect layout placed.
  const Rect field = m_parameter_rect.inset(-8, -(34 - m_parameter_rect.height()) / 2);
  scene.fill_rounded_rect(field, 6, c.code_background);
  surface::edge_outline(scene, field, 6, c.focus_outline);
  if (m_parameter->text().empty() && m_parameter->preedit().empty()) {
    ctx.text.draw_text(scene, m_parameter_rect.origin(), p.placeholder,
                       style(kTitlePx, c.text_secondary));
  }
  m_parameter->draw(ctx);
  paint_button(ctx, m_primary_button, m_spec->label(),
               m_spec->is_destructive() ? ButtonStyle::Destructive : ButtonStyle::Primary);
  paint_button(ctx, m_secondary_button, "Back", ButtonStyle::Neutral);
}

void CommandPalette::draw_confirm(DrawContext& ctx) {
  const Colors& c = ctx.theme.colors;
  const double inner = m_card.width() - 2 * kPad;
  ctx.text.draw_text(ctx.scene, {m_panel.x0 + kPad, m_panel.y0 + 12},
                     ctx.text.elide_to_width("Run \xe2\x80\x9c" + m_spec->label() + "\xe2\x80\x9d?",
                                             kTitlePx, inner),
                     style(kTitlePx, c.text, true));
  ctx.text.draw_text(ctx.scene, {m_panel.x0 + kPad, m_panel.y0 + 34},
                     "This action can change or remove data.", style(kDetailPx, c.text_secondary));
  paint_button(ctx, m_primary_button, m_spec->label(), ButtonStyle::Destructive);
  paint_button(ctx, m_secondary_button, "Back", ButtonStyle::Neutral);
}

void CommandPalette::draw_running(DrawContext& ctx) {
  Scene& scene = ctx.scene;
  const Colors& c = ctx.theme.colors;
  draw_status(ctx, {m_panel.x0, m_panel.y0 + 4, m_panel.x1, m_panel.y0 + 28});
  // No measure of progress comes back, so a band sweeps the track while the operation runs.
  const Rect track{m_panel.x0 + kPad, m_panel.y0 + 36, m_panel.x1 - kPad, m_panel.y0 + 40};
  scene.fill_rounded_rect(track, 2, c.foreground.with_alpha(20));
  // With no start time recorded, elapsed is 0 and the band starts at the left.
  const double elapsed =
      m_running_since ? std::chrono::duration<double>(ctx.now - *m_running_since).count() : 0;
  // One sweep takes 1.4 time units; the band enters past the left edge and leaves past the right,
  // and intersect clips it to the track. Example: a track 600 wide gives a band of 180, and at
  // phase 0.5 the band starts at x0 + 780 * 0.5 - 180 = x0 + 210.
  const double phase = std::fmod(elapsed / 1.4, 1.0);
  const double band = track.width() * 0.3;
  const double bx0 = track.x0 + (track.width() + band) * phase - band;
  const Rect sweep = Rect{bx0, track.y0, bx0 + band, track.y1}.intersect(track);
  if (!sweep.is_empty()) scene.fill_rounded_rect(sweep, 2, c.accent5);
  // Cancel is drawn disabled once the cancel has been sent, matching the accessibility tree.
  paint_button(ctx, m_primary_button, "Cancel", ButtonStyle::Neutral, m_cancel_sent);
}

// Layout runs again on every draw, so hit-testing always uses the geometry of the last painted
// frame.
void CommandPalette::draw(DrawContext& ctx) {
  if (!is_open()) return;
  layout(ctx);
  const Theme& theme = ctx.theme;
  ctx.scene.fill_rect(m_window, theme.colors.scrim);
  surface::card(ctx.scene, theme, m_card, kRadius, chrome::shell::panel_ground(theme));
  const double divider_y = m_card.y0 + kInputRow;
  ctx.scene.line({m_card.x0, divider_y + 0.5}, {m_card.x1, divider_y + 0.5}, 1,
                 chrome::shell::panel_border(theme));
  draw_heading(ctx);
  switch (m_stage) {
    case Stage::Closed:
      break;
    case Stage::Searching:
      draw_results(ctx);
      break;
    case Stage::Parameter:
      draw_parameter(ctx);
      break;
    case Stage::Confirm:
      draw_confirm(ctx);
      break;
    case Stage::Running:
      draw_running(ctx);
      break;
    case Stage::Message:
      draw_status(ctx, {m_panel.x0, m_panel.y0 + 6, m_panel.x1, m_panel.y0 + 34});
      if (winding_down())
        paint_button(ctx, m_primary_button, "Cancel", ButtonStyle::Neutral, m_cancel_pending);
      paint_button(ctx, m_secondary_button, "Back", ButtonStyle::Neutral);
      break;
  }
}

// Mirrors the drawn stage. Item ids use the "vorn.palette.result:" form that
// perform_semantic_action parses, and button ids match its confirm, back and cancel-operation ids,
// so activating a node takes the same path as a click. The status node is marked busy while
// Running.
std::optional<AccessNode> CommandPalette::accessibility() const {
  if (!is_open()) return std::nullopt;
  AccessNode dialog =
      AccessNode(AccessRole::Dialog, "Command palette").with_id("vorn.palette").with_bounds(m_card);
  auto button = [](std::string label, std::string id, Rect bounds) {
    AccessNode b =
        AccessNode(AccessRole::Button, std::move(label)).with_id(std::move(id)).with_bounds(bounds);
    b.focusable = true;
    return b;
  };
  if (m_stage == Stage::Searching) {
    if (auto input = m_input->accessibility()) dialog.push_child(std::move(*input));
    AccessNode list =
        AccessNode(AccessRole::List, m_listed ? "Actions of " + m_listed->title : "Results")
            .with_id("vorn.palette.results")
            .with_bounds(m_list);
    // Every result becomes an item, including rows off screen, which get the empty bounds row_rect
    // returns.
    for (size_t i = 0; i < m_results.size(); ++i) {
      const SearchResult& r = m_results[i];
      AccessNode item = AccessNode(AccessRole::ListItem, r.title)
                            .with_id("vorn.palette.result:" + std::to_string(i))
                            .with_description(r.detail.value_or(""))
                            .with_value(r.section)
                            .with_bounds(row_rect(i));
      item.selected = m_selected == i;
      list.push_child(std::move(item));
    }
    dialog.push_child(std::move(list));
  } else if (m_spec) {
    dialog.push_child(
        AccessNode(AccessRole::Label, m_spec->label()).with_description(m_resource_title));
  }
  if (m_stage == Stage::Parameter) {
    if (auto input = m_parameter->accessibility()) {
      // The generic field node is relabelled with the parameter's label, and the placeholder
      // becomes its description.
      input->label = m_spec->parameter()->label;
      input->description = m_spec->parameter()->placeholder;
      dialog.push_child(std::move(*input));
    }
    dialog.push_child(button(m_spec->label(), "vorn.palette.confirm", m_primary_button));
    dialog.push_child(button("Back", "vorn.palette.back", m_secondary_button));
  }
  if (m_stage == Stage::Confirm) {
    dialog.push_child(button(m_spec->label(), "vorn.palette.confirm", m_primary_button));
    dialog.push_child(button("Back", "vorn.palette.back", m_secondary_button));
  }
  if (m_stage == Stage::Running) {
    AccessNode cancel = button("Cancel", "vorn.palette.cancel-operation", m_primary_button);
    cancel.disabled = m_cancel_sent;
    dialog.push_child(std::move(cancel));
  }
  if (m_stage == Stage::Message) {
    if (winding_down()) {
      AccessNode cancel = button("Cancel", "vorn.palette.cancel-operation", m_primary_button);
      cancel.disabled = m_cancel_pending;
      dialog.push_child(std::move(cancel));
    }
    dialog.push_child(button("Back", "vorn.palette.back", m_secondary_button));
  }
  if (!m_status.empty()) {
    AccessNode status = AccessNode(AccessRole::Status, m_status).with_id("vorn.palette.status");
    status.busy = m_stage == Stage::Running;
    dialog.push_child(std::move(status));
  }
  return dialog;
}

}  // namespace vorn_ui
