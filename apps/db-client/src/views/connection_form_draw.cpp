// Painting the new-connection form and describing it to assistive technology.
#include <string>
#include <vector>

#include "views/colors.h"
#include "views/connection_form.h"
#include "vorn_ui/button.h"

namespace db_client {
namespace {

using vorn_ui::AccessNode;
using vorn_ui::AccessRole;
using vorn_ui::Rect;

// The card is 460 px wide, and draw, card_height and paint_dialog_card all read this one value, so
// changing it moves the whole layout together.
constexpr double kCardWidth = 460;
constexpr double kContentWidth = 412;  // card width less 24 px on each side
// Each engine chip gets a third of the 412-px content width, about 137.33 px. draw_chips takes 6
// px off each chip so neighbours stay apart.
constexpr double kChipSlot = (kCardWidth - 48) / 3;
// In a paired row the left input spans 68 % of the content width, 280.16 px. The right input
// starts 12 px after it and ends at the inner right edge, x0 + 436 (460 − 24).
constexpr double kLeftColumn = 0.68 * kContentWidth;
// This is the distance from one row's label top to the next: the label sits at the row top, the
// 28-px input box runs from 16 to 44 below it, and 12 px separate the rows.
constexpr double kRowPitch = 56;
constexpr double kFieldsTop = 104;  // below the title and the engine chips
constexpr double kNoteInset = 2;    // between the last field and the password note
// This must equal the 48 px that paint_dialog_buttons reserves above the card's bottom edge, or
// the buttons would overlap the last field or the note.
constexpr double kButtonBand = 48;  // the buttons and the margin below them
constexpr double kNotePx = 10.5;
constexpr std::string_view kPasswordNote =
    "The password is kept in memory for this session only and is never written to disk.";

struct Chip {
  EngineKind engine;
  std::string_view label;
};
// This is the left-to-right order on screen. accessibility() lists the engines in a different
// order and finds each chip's bounds by engine, not by index.
constexpr std::array<Chip, 3> kChips{{{EngineKind::SQLite, "SQLite"},
                                      {EngineKind::PostgreSQL, "PostgreSQL"},
                                      {EngineKind::MySQL, "MySQL"}}};

// One row of fields: a full-width field, or a 68 % / 32 % pair.
struct FieldRow {
  FormField left;
  std::optional<FormField> right;
};
constexpr std::array<FieldRow, 4> kServerRows{{{FormField::Name, std::nullopt},
                                               {FormField::Host, FormField::Port},
                                               {FormField::Database, std::nullopt},
                                               {FormField::User, FormField::Password}}};
constexpr std::array<FieldRow, 2> kSqliteRows{
    {{FormField::Name, std::nullopt}, {FormField::FilePath, std::nullopt}}};

// Greedy word wrap to `width`.
std::vector<std::string> wrap_words(const vorn_ui::TextRenderer& text, std::string_view s,
                                    double px, double width) {
  std::vector<std::string> lines;
  std::string line;
  size_t start = 0;
  while (start < s.size()) {
    size_t end = s.find(' ', start);
    std::string_view word = s.substr(start, end == std::string_view::npos ? end : end - start);
    std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
    // A word joins the current line unless the line already holds text and the joined string would
    // be wider than `width`. The first word of a line is never measured, so a word wider than
    // `width` still gets a line of its own.
    if (!line.empty() && text.measure(candidate, px).width > width) {
      lines.push_back(std::move(line));
      line = std::string(word);
    } else {
      line = std::move(candidate);
    }
    // With no further space, the word just placed was the last one.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Flushes the unfinished line. Empty input yields no lines at all.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// The note is re-wrapped on every call. card_height and draw both use this, so the height reserved
// and the lines painted always agree.
std::vector<std::string> note_lines(const vorn_ui::TextRenderer& text) {
  return wrap_words(text, kPasswordNote, kNotePx, kContentWidth);
}

// The note wraps, so the card grows with its lines and the buttons stay clear below the last one.
double card_height(const vorn_ui::TextRenderer& text, const vorn_ui::Theme& theme, bool sqlite) {
  // SQLite shows no password and no note, so it uses the narrower spacing: 104 + 2 × 56 +
  // field_spacing + 48 = 264 + field_spacing.
  if (sqlite)
    return kFieldsTop + kRowPitch * double(kSqliteRows.size()) + theme.field_spacing + kButtonBand;
  double note = 0;
  // The note's lines are measured at 10.5 px, the same value draw uses to step line_top. The
  // server card is 104 + 224 + 2 + note + field_spacing_wide + 48.
  for (const auto& line : note_lines(text)) note += text.measure(line, kNotePx).height;
  return kFieldsTop + kRowPitch * double(kServerRows.size()) + kNoteInset + note +
         theme.field_spacing_wide + kButtonBand;
}

}  // namespace

Rect paint_dialog_card(vorn_ui::DrawContext& ctx, const Rect& w, double width, double height) {
  const auto& theme = ctx.theme;
  // The scrim covers the whole window before the card is painted, so the card sits over dimmed
  // content.
  ctx.scene.fill_rect(w, theme.colors.scrim);
  // This centres the card. For a 1000-px window, x0 = w.x0 + 270. A window narrower than the card
  // gives a negative offset, and the card overhangs both sides equally.
  const double x0 = w.x0 + (w.width() - width) / 2;
  const double y0 = w.y0 + (w.height() - height) / 2;
  const Rect card = {x0, y0, x0 + width, y0 + height};
  ctx.scene.fill_rounded_rect(card, vorn_ui::clamp_radius(card, 12),
                              vorn_ui::chrome::shell::panel_ground(theme));
  vorn_ui::surface::edge_outline(ctx.scene, card, 12, vorn_ui::chrome::shell::panel_border(theme));
  return card;
}

// The card and every hit rectangle (chips, fields, buttons) are recomputed here. Event handling
// and accessibility therefore see the layout of the last frame drawn.
void ConnectionForm::draw(vorn_ui::DrawContext& ctx, const Rect& w) {
  const auto& theme = ctx.theme;
  // card must be assigned before the helpers below run, because they position everything from
  // card.x0 and card.y1.
  card = paint_dialog_card(ctx, w, kCardWidth,
                           card_height(ctx.text, theme, engine == EngineKind::SQLite));
  const double x0 = card.x0;
  const double y0 = card.y0;
  Palette roles = Palette::from(theme);
  ctx.text.draw_text(ctx.scene, {x0 + 24, y0 + 20}, "New connection", 18, roles.primary);
  // The chip band is 32 px tall, from y0 + 56 to y0 + 88, which leaves 16 px above the fields at
  // kFieldsTop.
  const double t = y0 + 56;
  draw_chips(ctx, t);
  double y = draw_fields(ctx, y0 + kFieldsTop);
  // Skipping the note for SQLite mirrors card_height's sqlite branch.
  if (engine != EngineKind::SQLite) {
    double line_top = y + kNoteInset;
    for (const auto& line : note_lines(ctx.text)) {
      ctx.text.draw_text(ctx.scene, {x0 + 24, line_top}, line, kNotePx, roles.muted);
      line_top += ctx.text.measure(line, kNotePx).height;
    }
  }
  draw_buttons(ctx);
}

void ConnectionForm::draw_chips(vorn_ui::DrawContext& ctx, double top) {
  Palette roles = Palette::from(ctx.theme);
  // Cleared and refilled on every draw, so an engine's chip bounds exist only after the form has
  // been painted once.
  chip_hits.clear();
  for (size_t i = 0; i < kChips.size(); ++i) {
    // For example, i = 2 gives left = x0 + 298.67 and a right edge of x0 + 430, 6 px short of the
    // inner edge at 436.
    double left = card.x0 + 24 + static_cast<double>(i) * kChipSlot;
    Rect chip{left, top, left + kChipSlot - 6, top + 32};
    chip_hits.emplace_back(kChips[i].engine, chip);
    vorn_ui::Color label_color = roles.primary;
    // The selected chip is filled with the accent colour and its label takes the matching
    // on-surface colour. Other chips show hover only when the last stored pointer lies inside
    // them.
    if (kChips[i].engine == engine) {
      ctx.scene.fill_rounded_rect(chip, vorn_ui::clamp_radius(chip, 6), roles.accent_e);
      label_color = ctx.theme.colors.on_surface(roles.accent_e);
    } else {
      vorn_ui::surface::card(ctx.scene, ctx.theme, chip, 6,
                             chip.contains(pointer) ? roles.hover : roles.code_box);
    }
    // The label is centred horizontally inside the trimmed chip width.
    double label_w = ctx.text.measure(kChips[i].label, 12.5).width;
    ctx.text.draw_text(ctx.scene, {chip.x0 + (chip.width() - label_w) / 2, top + 8},
                       kChips[i].label, 12.5, label_color);
  }
}

double ConnectionForm::draw_fields(vorn_ui::DrawContext& ctx, double y) {
  Palette roles = Palette::from(ctx.theme);
  field_hits.clear();
  const double x0 = card.x0;
  std::span<const FieldRow> rows = kServerRows;
  if (engine == EngineKind::SQLite) rows = kSqliteRows;
  for (const auto& row : rows) {
    // A paired row's left input ends at x0 + 304.16; a single field runs to x0 + 436.
    double split = row.right ? x0 + 24 + kLeftColumn : x0 + 436;
    ctx.text.draw_text(ctx.scene, {x0 + 24, y}, form_field_spec(row.left).label, 11, roles.muted);
    draw_input(ctx, row.left, {x0 + 24, y + 16, split, y + 44});
    if (row.right) {
      double right = split + 12;
      ctx.text.draw_text(ctx.scene, {right, y}, form_field_spec(*row.right).label, 11, roles.muted);
      // The right input spans about 119.84 px, from split + 12 to the inner edge.
      draw_input(ctx, *row.right, {right, y + 16, x0 + 436, y + 44});
    }
    y += kRowPitch;
  }
  return y;
}

void ConnectionForm::draw_input(vorn_ui::DrawContext& ctx, FormField field, const Rect& box) {
  const auto& theme = ctx.theme;
  if (focused == field) {
    ctx.scene.fill_rounded_rect(box, vorn_ui::clamp_radius(box, 6), theme.colors.code_background);
    ctx.scene.stroke_rounded_rect(box, vorn_ui::clamp_radius(box, 6), 1.5,
                                  theme.colors.focus_outline);
  } else {
    vorn_ui::surface::card(ctx.scene, theme, box, 6, theme.colors.code_background);
  }
  auto& in = input(field);
  // The text is laid out 10 px inside each side of the box so it stays clear of the rounded
  // border. The hit rectangle, registered below, is the full box.
  in.apply_layout_external({box.x0 + 10, box.y0, box.x1 - 10, box.y1});
  in.draw(ctx);
  // Entries are appended in paint order, so the list follows the row order of the current engine.
  field_hits.emplace_back(field, box);
}

void paint_dialog_buttons(vorn_ui::DrawContext& ctx, const Rect& card, vorn_ui::Point pointer,
                          std::string_view primary_label, double primary_width, Rect& cancel,
                          Rect& primary) {
  // The primary button is right-aligned 24 px inside the card and is 32 px tall, from y1 − 48 to
  // y1 − 16.
  const double right = card.x1 - 24;
  const double top = card.y1 - 48;
  const double bottom = card.y1 - 16;
  primary = {right - primary_width, top, right, bottom};
  // Cancel is 90 px wide, with a 10-px gap to the left of the primary button. With Save at 76 px,
  // Save spans x1 − 100 to x1 − 24 and Cancel spans x1 − 200 to x1 − 110.
  cancel = {primary.x0 - 100, top, primary.x0 - 10, bottom};
  auto look = [&](const Rect& r) {
    vorn_ui::ButtonLook l;
    // Hover comes from the pointer stored at draw time, not from a live query.
    l.hovered = r.contains(pointer);
    l.radius = 6;
    l.label_px = 12.5;
    return l;
  };
  vorn_ui::Button::paint(ctx.scene, ctx.text, ctx.theme, cancel, "Cancel",
                         vorn_ui::ButtonStyle::Neutral, look(cancel));
  vorn_ui::Button::paint(ctx.scene, ctx.text, ctx.theme, primary, primary_label,
                         vorn_ui::ButtonStyle::Primary, look(primary));
}

void ConnectionForm::draw_buttons(vorn_ui::DrawContext& ctx) {
  paint_dialog_buttons(ctx, card, pointer, "Save", 76, cancel_button, save_button);
}

AccessNode ConnectionForm::accessibility() const {
  AccessNode engines(AccessRole::Group, "Database engine");
  for (EngineKind e : {EngineKind::PostgreSQL, EngineKind::MySQL, EngineKind::SQLite}) {
    AccessNode option(AccessRole::Option, std::string(engine_label(e)));
    option.identifier = "db.modal.engine:" + std::string(engine_text(e));
    option.selected = e == engine;
    // Before the first draw, chip_hits is empty and the option keeps its default bounds.
    for (const auto& [chip_engine, rect] : chip_hits)
      if (chip_engine == e) option.bounds = rect;
    engines.push_child(std::move(option));
  }
  std::vector<AccessNode> children;
  children.push_back(std::move(engines));
  for (FormField f : visible_fields()) {
    const auto& spec = form_field_spec(f);
    bool secret = f == FormField::Password;
    AccessNode node(secret ? AccessRole::PasswordInput : AccessRole::TextInput,
                    std::string(spec.access_label));
    node.identifier = "db.modal.field:" + std::string(spec.element_name);
    // A password's text never leaves the input, not even as bullets.
    if (!secret) {
      node.value = text(f);
      const auto& sel = input(f).selection();
      // The selection is exposed as anchor and caret, so its direction is preserved.
      node.text_selection = vorn_ui::AccessTextSelection{sel.anchor, sel.caret};
    }
    node.focusable = true;
    node.focused = focused == f;
    // Bounds come from the last draw's field_hits, matched by field.
    for (const auto& [field, rect] : field_hits)
      if (field == f) node.bounds = rect;
    children.push_back(std::move(node));
  }
  // The button bounds are the rectangles paint_dialog_buttons wrote during the last draw.
  children.push_back(AccessNode(AccessRole::Button, "Cancel")
                         .with_id("db.modal.cancel")
                         .with_bounds(cancel_button));
  children.push_back(AccessNode(AccessRole::Button, "Save connection")
                         .with_id("db.modal.save")
                         .with_bounds(save_button));
  return AccessNode(AccessRole::Dialog, "New database connection")
      .with_description("Enter connection details. Passwords stay on this device.")
      .with_bounds(card)
      .with_children(std::move(children));
}

}  // namespace db_client
