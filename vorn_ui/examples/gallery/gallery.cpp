/*
 * Builds one root widget that lays out, paints and drives a demo window of buttons, a context
 * menu, a timed task, a sliding navigator, an empty state, a code editor and two text inputs.
 * place() derives every rectangle from the window and the navigator's reveal, and draw, hit,
 * accessibility and the text routing all read those rectangles. Input goes first to an open menu,
 * then to the text widgets, then to the empty state, and last is mapped to a Target that
 * activate() turns into status text or state changes. frame_update advances the navigator
 * animation and the timed task, and hands status changes to the bubble. Semantic actions map
 * element ids onto the same Targets, so they take the same activate() path as pointer presses.
 */
#include "gallery.h"

#include <cmath>

#include "vorn_ui/icon.h"

namespace gallery {

namespace {
// Width of the fully revealed navigator; place and draw_navigator scale it by reveal(), so at
// reveal 0.5 the main area starts 110 px right of the window edge.
constexpr double kNavWidth = 220;
constexpr double kHeader = 56;
// Length of the Run task state: activate sets m_work_until to now plus this, and frame_update
// clears it once that time is reached.
constexpr double kWorkSeconds = 0.4;
// Drawn through elide_to_width in the 240 px card of draw_text_samples, which fits it to the
// card's inner 220 px.
constexpr const char* kLongText =
    "A long connection name that never fits the narrow card it is shown in";
}  // namespace

GalleryRoot::GalleryRoot()
    : m_empty("Nothing here yet",
              "Empty states explain what a view will show and offer the first step, reachable "
              "by pointer, keyboard and screen reader.") {
  m_empty.with_action("Create item", "gallery.empty.action").with_icon(Icon::Database);
  // frame_update maps the chosen index 0 to increase, 1 to decrease and any other index to reset,
  // so the order of these pushes decides what each entry does.
  m_menu.with_id("gallery.menu")
      .push("Increase value", "gallery.menu.increase")
      .push("Decrease value", "gallery.menu.decrease")
      .push("Reset value", "gallery.menu.reset");
  m_editor = CodeEditor::local(
                 "-- Highlighted SQL: keywords, \"quoted\" and `backtick` names, strings, numbers\n"
                 "SELECT a.title, ar.name AS artist, a.rating * 2 AS score\n"
                 "FROM albums a /* every album */\n"
                 "JOIN artists ar ON ar.artist_id = a.artist_id\n"
                 "WHERE ar.country = 'GB' AND a.rating >= 4.5;")
                 .with_language(Language::Sql)
                 .with_id("gallery.editor")
                 .with_label("SQL editor");
  m_name = TextInput::local()
               .with_id("gallery.input.host")
               .with_initial_value("localhost")
               .with_label("Host");
  m_password = TextInput::local()
                   .with_id("gallery.input.password")
                   .with_masked_echo()
                   .with_copy_blocked()
                   .with_label("Password");
}

void GalleryRoot::frame_update(FrameContext& ctx) {
  // Navigator animation: exponential approach, snapped when close.
  double dt = m_flap_step ? std::min(seconds_between(*m_flap_step, ctx.now), 0.1) : 0.0;
  m_flap_step = ctx.now;
  float before = m_flap.position;
  // Each frame closes the fraction 1 - e^(-14 dt) of the remaining gap: at dt = 1/60 s that is
  // about 0.21, so a move from 0 toward 1 reaches about 0.21 after one frame.
  m_flap.position +=
      (m_flap_target - m_flap.position) * static_cast<float>(1.0 - std::exp(-14.0 * dt));
  // Snapping makes position equal the target exactly, which is what needs_frame compares, so
  // frames stop once the animation is close.
  if (std::abs(m_flap.position - m_flap_target) < 0.001f) m_flap.position = m_flap_target;
  // place reads reveal() to size the main area, so any movement needs a new layout.
  if (m_flap.position != before) ctx.request_relayout();

  if (m_work_until && ctx.now >= *m_work_until) {
    m_work_until.reset();
    m_status = "Task finished";
  }
  // m_bubble_text starts empty, so the first frame pokes the bubble with "Ready"; afterwards the
  // bubble is poked only when the text changes, and setting the same text again does not poke it.
  if (m_bubble_text != m_status) {
    m_bubble_text = m_status;
    m_bubble.poke(ctx.now);
  }
  // These checks come after the bubble update, so a status set here reaches the bubble on the next
  // frame.
  if (m_empty.take_activated()) m_status = "Empty-state action";
  if (auto chosen = m_menu.take_chosen()) {
    // Example: with m_value 3, index 0 gives 4, index 1 gives 2 and index 2 gives 0.
    m_value = *chosen == 0 ? m_value + 1 : *chosen == 1 ? m_value - 1 : 0;
    m_status = "Value " + std::to_string(m_value);
  }
}

void GalleryRoot::apply_layout(const LayoutTree& tree, NodeId node, Point parent_origin,
                               UiContext& ctx) {
  // Stores the window rectangle that place derives everything else from.
  m_window = tree.rect(node, parent_origin);
  place(ctx.text);
}

void GalleryRoot::place(const TextRenderer& text) {
  // The main area starts wherever the navigator currently ends, so its content shifts while the
  // navigator animates.
  double nav = kNavWidth * m_flap.reveal();
  m_main = {m_window.x0 + nav, m_window.y0 + kHeader, m_window.x1, m_window.y1};
  // First row of three 110 px buttons, each 10 px apart, inset 24 px from the main area and 34 px
  // below its top.
  double x = m_main.x0 + 24, y = m_main.y0 + 34;
  m_neutral = {x, y, x + 110, y + 32};
  m_primary = {x + 120, y, x + 230, y + 32};
  m_destructive = {x + 240, y, x + 350, y + 32};
  // The second row, holding the Actions and Run task buttons, sits 84 px below the first.
  y += 84;
  m_menu_button = {x, y, x + 130, y + 32};
  m_work = {x + 140, y, x + 250, y + 32};
  // Anchored to the window's top-right corner rather than to the main area, so the navigator's
  // movement never moves the toggle.
  m_toggle = {m_window.x1 - 170, m_window.y0 + 12, m_window.x1 - 24, m_window.y0 + 44};
  // The right edge stays at least 420 px past the main area's left edge. Example: main x0 = 220
  // and x1 = 1100 give right = 1076 and x0 = max(644, 696) = 696, a column 380 px wide.
  double right = std::max(m_main.x0 + 420, m_main.x1 - 24);
  m_empty_area = {std::max(x + 400, right - 380), m_main.y0 + 24, right, m_main.y0 + 360};
  m_empty.set_rect(m_empty_area.inset(12), text);
  // The editor sits 34 px below the empty-state panel and is 150 px tall; the inputs follow 16 px
  // below it.
  double ey = m_empty_area.y1 + 34;
  m_editor_area = {m_empty_area.x0, ey, m_empty_area.x1, ey + 150};
  m_editor.set_rect(m_editor_area);
  // The two inputs split the column with a 10 px gap: a 380 px column gives each input 185 px.
  double half = (m_empty_area.width() - 10) / 2;
  m_name_area = {m_empty_area.x0, ey + 166, m_empty_area.x0 + half, ey + 194};
  m_password_area = {m_name_area.x1 + 10, ey + 166, m_empty_area.x1, ey + 194};
  m_name.apply_layout_external(m_name_area.inset(10, 0));
  m_password.apply_layout_external(m_password_area.inset(10, 0));
  // Keeps an open menu attached to the Actions button when the layout moves it.
  m_menu.reanchor(m_menu_button, m_window);
  // Lets draw skip its own call to place once a layout has run.
  m_layout_done = true;
}

// Caption for a demo section, drawn at 11 px in the secondary text colour.
void GalleryRoot::draw_section(DrawContext& ctx, double x, double y, const char* caption) {
  ctx.text.draw_text(ctx.scene, {x, y}, caption, 11, ctx.theme.colors.text_secondary);
}

void GalleryRoot::draw_header(DrawContext& ctx) {
  const Theme& theme = ctx.theme;
  const Colors& c = theme.colors;
  Scene& s = ctx.scene;
  Rect header{m_window.x0, m_window.y0, m_window.x1, m_window.y0 + kHeader};
  // The header is the raised surface darkened by 4% and closed off by a 1 px edge line along its
  // bottom.
  s.fill_rect(header, mix(c.surface_raised, Color::black(), 0.04f));
  s.fill_rect({header.x0, header.y1 - 1, header.x1, header.y1},
              surface::edge_on(theme, c.surface_raised));
  ctx.text.draw_text(s, {m_window.x0 + 24, m_window.y0 + 16}, "Widget gallery",
                     TextStyle{18, c.text, FontFamily::Sans, true});
  // The label follows m_flap_target, not the animated position, so it changes on the press while
  // the navigator is still moving.
  Button::paint(s, ctx.text, theme, m_toggle,
                m_flap_target > 0.5f ? "Hide navigator" : "Show navigator", ButtonStyle::Neutral,
                ButtonLook{m_toggle.contains(m_pointer)});
}

// The FlapState demo: docked, it squeezes the content while it animates.
void GalleryRoot::draw_navigator(DrawContext& ctx) {
  double nav = kNavWidth * m_flap.reveal();
  // Below half a pixel of width, a collapsed navigator paints nothing.
  if (nav <= 0.5) return;
  const Theme& theme = ctx.theme;
  const Colors& c = theme.colors;
  Scene& s = ctx.scene;
  const TextRenderer& text = ctx.text;
  Rect n{m_window.x0, m_window.y0 + kHeader, m_window.x0 + nav, m_window.y1};
  // The clip hides whatever part of the full-width content lies left of the window edge while the
  // navigator is partly revealed.
  s.push_clip(n);
  s.fill_rect(n, mix(c.background, Color::black(), 0.08f));
  s.fill_rect({n.x1 - 1, n.y0, n.x1, n.y1}, surface::edge_on(theme, c.background));
  double ox = n.x1 - kNavWidth;  // content slides with the edge
  text.draw_text(s, {ox + 14, n.y0 + 14}, "NAVIGATOR", 10, c.text_secondary);
  const char* rows[] = {"Connections", "Schemas", "Saved queries"};
  const Icon row_icons[] = {Icon::Plug, Icon::Table, Icon::Search};
  for (int i = 0; i < 3; ++i) {
    // Rows are 40 px tall on a 44 px pitch; row 2 spans y0 + 120 to y0 + 160.
    Rect r{ox + 8, n.y0 + 32 + 44.0 * i, ox + kNavWidth - 8, n.y0 + 72 + 44.0 * i};
    if (i == 0) s.fill_rounded_rect(r, 6, c.accent5.with_alpha(60));
    draw_icon(s, row_icons[i], {r.x0 + 8, r.y0 + 9, r.x0 + 30, r.y0 + 31}, c.text_secondary);
    text.draw_text_centered_v(s, r, 40, rows[i], TextStyle{13, c.text});
  }
  // Each value keeps the first four characters of std::to_string, so 0.500000 is shown as "0.50".
  std::string reveal = "reveal " + std::to_string(m_flap.reveal()).substr(0, 4) + "  slide " +
                       std::to_string(m_flap.slide()).substr(0, 4);
  text.draw_text(s, {ox + 14, n.y1 - 28}, reveal, 10.5, c.text_secondary, FontFamily::Mono);
  s.pop_clip();
}

void GalleryRoot::draw_buttons(DrawContext& ctx, double x) {
  const Theme& theme = ctx.theme;
  Scene& s = ctx.scene;
  const TextRenderer& text = ctx.text;
  draw_section(ctx, x, m_main.y0 + 14, "BUTTONS");
  Button::paint(s, text, theme, m_neutral, "Neutral", ButtonStyle::Neutral,
                ButtonLook{m_neutral.contains(m_pointer)});
  Button::paint(s, text, theme, m_primary, "Primary", ButtonStyle::Primary,
                ButtonLook{m_primary.contains(m_pointer)});
  Button::paint(s, text, theme, m_destructive, "Delete", ButtonStyle::Destructive,
                ButtonLook{m_destructive.contains(m_pointer)});

  draw_section(ctx, x, m_menu_button.y0 - 20, "CONTEXT MENU AND WORK");
  // The button also looks hovered while its menu is open.
  Button::paint(s, text, theme, m_menu_button, "Actions \u25be", ButtonStyle::Neutral,
                ButtonLook{m_menu_button.contains(m_pointer) || m_menu.is_open()});
  ButtonLook work{m_work.contains(m_pointer)};
  // Disabled for the whole run, matching activate, which ignores Work while m_work_until is set.
  work.disabled = m_work_until.has_value();
  Button::paint(s, text, theme, m_work, m_work_until ? "Running\u2026" : "Run task",
                ButtonStyle::Primary, work);
  text.draw_text_centered_v(s, {m_work.x1 + 14, m_work.y0, m_work.x1 + 200, m_work.y1}, 0,
                            "Value " + std::to_string(m_value), TextStyle{13, theme.colors.text});
}

// Text samples from `y` down; returns the y below them.
double GalleryRoot::draw_text_samples(DrawContext& ctx, double x, double y) {
  const Theme& theme = ctx.theme;
  const Colors& c = theme.colors;
  Scene& s = ctx.scene;
  const TextRenderer& text = ctx.text;
  draw_section(ctx, x, y, "TEXT");
  // Each step moves y down by the height of the line just drawn plus its spacing; the caller
  // places the next section at the returned y.
  y += 20;
  text.draw_text(s, {x, y}, "The quick brown fox jumps over the lazy dog", 13, c.text);
  y += 22;
  text.draw_text(s, {x, y}, "Secondary text at 11 px \u00b7 \u00e9\u00e8\u00ea \u2014 \u2713", 11,
                 c.text_secondary);
  y += 20;
  text.draw_text(s, {x, y}, "Bold title at 17 px", TextStyle{17, c.text, FontFamily::Sans, true});
  y += 28;
  Rect code{x, y, x + 360, y + 30};
  s.fill_rounded_rect(code, 6, c.code_background);
  text.draw_text_centered_v(s, code, 10, "SELECT * FROM albums WHERE id = 42;",
                            TextStyle{13.5, c.text, FontFamily::Mono});
  y += 40;
  Rect elide{x, y, x + 240, y + 30};
  surface::card(s, theme, elide, 6, c.surface_raised);
  // Elided to the card's width minus 20 px, which leaves the 10 px padding on both sides.
  text.draw_text_centered_v(s, elide, 10, text.elide_to_width(kLongText, 12.5, elide.width() - 20),
                            TextStyle{12.5, c.text});
  // The card is 30 px tall, so this leaves a 20 px gap before the next section.
  return y + 50;
}

void GalleryRoot::draw_icons(DrawContext& ctx, double x, double y) {
  const Theme& theme = ctx.theme;
  const Colors& c = theme.colors;
  Scene& s = ctx.scene;
  draw_section(ctx, x, y, "ICONS, ACCENTS AND SURFACES");
  y += 20;
  const Icon icons[] = {Icon::Database, Icon::Table, Icon::Plug,
                        Icon::Search,   Icon::Info,  Icon::Warning};
  // Accents pair with icons by index; the badge row below uses only the first five.
  const Color accents[] = {c.accent1, c.accent2, c.accent3, c.accent4, c.accent5, c.text};
  for (int i = 0; i < 6; ++i) {
    // 36 px boxes on a 44 px pitch.
    Rect box{x + 44.0 * i, y, x + 44.0 * i + 36, y + 36};
    surface::card(s, theme, box, 8, c.surface_raised);
    draw_icon(s, icons[i], box.inset(6), accents[i]);
  }
  y += 48;
  for (int i = 0; i < 5; ++i) {
    Rect badge{x + 28.0 * i, y, x + 28.0 * i + theme.badge_size, y + theme.badge_size};
    s.fill_rounded_rect(badge, 4, accents[i]);
    // on_surface picks the letter colour for each accent background.
    ctx.text.draw_text_centered_v(s, badge, 4, "A", TextStyle{10, c.on_surface(accents[i])});
  }
  s.fill_circle({x + 160, y + 8}, 3.5, c.accent1);
  s.line({x + 180, y + 8}, {x + 260, y + 8}, 1.5, c.border);
}

// Bottom right; the pointer near it keeps it shown.
void GalleryRoot::draw_status_bubble(DrawContext& ctx) {
  Size pill = status_bubble::pill_size(ctx.text, m_status, 11.5);
  // The pill sits 12 px in from the window's bottom-right corner.
  Rect p{m_window.x1 - 12 - pill.width, m_window.y1 - 12 - pill.height, m_window.x1 - 12,
         m_window.y1 - 12};
  // The hover zone reaches 40 px left of and 24 px above the pill, down to the corner.
  Rect near{p.x0 - 40, p.y0 - 24, m_window.x1, m_window.y1};
  m_bubble.set_hover(near.contains(m_pointer), ctx.now);
  float a = m_bubble.alpha(ctx.now);
  // Once the bubble has faded out fully, no layer is pushed at all.
  if (a <= 0) return;
  // The layer applies the fade to the whole pill; its bounds are padded beyond the pill itself.
  ctx.scene.push_layer(a, {p.x0 - 12, p.y0 - 14, p.x1 + 12, p.y1 + 14});
  status_bubble::draw_pill(ctx.scene, ctx.text, ctx.theme, p, m_status, 11.5);
  ctx.scene.pop_layer();
}

// Paint order sets stacking: background, header, navigator, content, text widgets, bubble, and the
// menu last so it covers everything else.
void GalleryRoot::draw(DrawContext& ctx) {
  const Theme& theme = ctx.theme;
  // Covers a draw that arrives before any apply_layout.
  if (!m_layout_done) place(ctx.text);
  ctx.scene.fill_rect(m_window, theme.colors.background);
  draw_header(ctx);
  draw_navigator(ctx);
  const double x = m_main.x0 + 24;
  draw_buttons(ctx, x);
  // Text samples start 30 px below the second button row, and the icons follow at the y they
  // return.
  const double y = draw_text_samples(ctx, x, m_menu_button.y1 + 30);
  draw_icons(ctx, x, y);

  // Empty state on a panel.
  ctx.scene.fill_rounded_rect(m_empty_area, 10, chrome::shell::panel_ground(theme));
  surface::edge_outline(ctx.scene, m_empty_area, 10, chrome::shell::panel_border(theme));
  m_empty.draw(ctx);
  draw_text_widgets(ctx);
  draw_status_bubble(ctx);
  m_menu.draw(ctx);
}

// Checks the six button rectangles in a fixed order and returns the first that contains p; the
// text widgets and the empty state are not targets.
GalleryRoot::Target GalleryRoot::hit(Point p) const {
  if (m_neutral.contains(p)) return Target::Neutral;
  if (m_primary.contains(p)) return Target::Primary;
  if (m_destructive.contains(p)) return Target::Destructive;
  if (m_toggle.contains(p)) return Target::Toggle;
  if (m_menu_button.contains(p)) return Target::MenuButton;
  if (m_work.contains(p)) return Target::Work;
  return Target::None;
}

// Flips the target between 0 and 1; frame_update moves the position toward it.
void GalleryRoot::toggle_flap() { m_flap_target = m_flap_target > 0.5f ? 0.0f : 1.0f; }

void GalleryRoot::activate(Target t, Instant now) {
  switch (t) {
    case Target::Neutral:
      m_status = "Neutral pressed";
      break;
    case Target::Primary:
      m_status = "Primary pressed";
      break;
    case Target::Destructive:
      m_status = "Delete pressed";
      break;
    case Target::Toggle:
      toggle_flap();
      break;
    case Target::MenuButton:
      // The Actions button toggles the menu.
      if (m_menu.is_open()) {
        m_menu.close();
      } else {
        m_menu.open_anchored(m_menu_button, m_window);
        // Focuses the first entry so the keyboard can choose at once.
        m_menu.focus_first_action();
      }
      break;
    case Target::Work:
      // A press while the task runs is ignored and does not extend the deadline.
      if (!m_work_until) {
        // Converts the double-based Seconds value to the clock's own duration before adding it to
        // now.
        m_work_until = now + std::chrono::duration_cast<Clock::duration>(Seconds(kWorkSeconds));
        m_status = "Working\u2026";
      }
      break;
    case Target::None:
      break;
  }
}

void GalleryRoot::handle_event(EventContext& ctx, const Event& event) {
  // Hover tracking runs before any routing, so it updates even when the menu or a text widget
  // consumes the event; a leave parks the pointer at the field's initial (-1, -1).
  if (auto* m = std::get_if<PointerMove>(&event)) m_pointer = m->pos;
  if (std::get_if<PointerLeave>(&event)) m_pointer = {-1, -1};
  // Recorded before the menu handles the event: a press on Actions that closed the menu is
  // consumed below instead of reopening it.
  bool menu_was_open = m_menu.is_open();
  // The open menu sees input first; a press outside closes it and carries on.
  if (menu_was_open) {
    m_menu.handle_event(ctx, event);
    if (ctx.consumed) return;
  }
  // The text widgets see input before the empty state and the buttons.
  if (route_text_event(ctx, event)) {
    ctx.request_redraw();
    return;
  }
  m_empty.handle_event(ctx, event);
  if (ctx.consumed) return;
  if (auto* p = std::get_if<PointerPress>(&event)) {
    Target t = hit(p->pos);
    // A secondary press counts only on the Actions button; every other target needs the primary
    // button.
    bool secondary_on_menu = p->button == PointerButton::Secondary && t == Target::MenuButton;
    if (p->button != PointerButton::Primary && !secondary_on_menu) t = Target::None;
    if (t == Target::MenuButton && menu_was_open) {
      ctx.consume();  // that press just closed it
    } else if (t != Target::None) {
      activate(t, ctx.now);
      ctx.consume();
    }
  } else if (auto* k = std::get_if<KeyPress>(&event)) {
    // Command+B toggles the navigator, the same as the toggle button.
    if (k->modifiers.command() && k->key == Key::Character && k->character == "b") {
      toggle_flap();
      ctx.consume();
    }
  }
  // Every event that reaches this point requests a redraw, consumed or not.
  ctx.request_redraw();
}

std::optional<AccessNode> GalleryRoot::accessibility() const {
  // Builds a focusable button node; its id must match one in perform_semantic_action for actions
  // on it to work.
  auto button = [](const char* label, const char* id, Rect r) {
    AccessNode n = AccessNode(AccessRole::Button, label).with_id(id).with_bounds(r);
    n.focusable = true;
    return n;
  };
  std::vector<AccessNode> kids;
  kids.push_back(button("Neutral", "gallery.button.neutral", m_neutral));
  kids.push_back(button("Primary", "gallery.button.primary", m_primary));
  kids.push_back(button("Delete", "gallery.button.destructive", m_destructive));
  AccessNode toggle = AccessNode(AccessRole::ToggleButton, "Toggle navigator")
                          .with_id("gallery.flap.toggle")
                          .with_bounds(m_toggle);
  // pressed follows the target, so it reports the new state during the animation.
  toggle.pressed = m_flap_target > 0.5f;
  kids.push_back(std::move(toggle));
  AccessNode menu_button = button("Actions", "gallery.menu.open", m_menu_button);
  menu_button.expanded = m_menu.is_open();
  kids.push_back(std::move(menu_button));
  AccessNode work = button("Run task", "gallery.work", m_work);
  // The work button reports busy and disabled for as long as the task runs.
  work.busy = m_work_until.has_value();
  work.disabled = m_work_until.has_value();
  kids.push_back(std::move(work));
  kids.push_back(
      AccessNode(AccessRole::Label, "Value " + std::to_string(m_value)).with_id("gallery.value"));
  if (auto e = m_empty.accessibility()) kids.push_back(std::move(*e));
  if (auto m = m_menu.accessibility()) kids.push_back(std::move(*m));
  // The editor and the inputs add their own nodes, when they have one.
  for (const Widget* w :
       {static_cast<const Widget*>(&m_editor), static_cast<const Widget*>(&m_name),
        static_cast<const Widget*>(&m_password)})
    if (auto n = w->accessibility()) kids.push_back(std::move(*n));
  kids.push_back(AccessNode(AccessRole::Status, m_status).with_id("gallery.status"));
  return AccessNode(AccessRole::Window, "Widget gallery")
      .with_description("Every framework widget in one window")
      .with_bounds(m_window)
      .with_children(std::move(kids));
}

bool GalleryRoot::perform_semantic_action(std::string_view id, const SemanticAction& action,
                                          UiContext& ctx) {
  Target t = Target::None;
  if (id == "gallery.button.neutral")
    t = Target::Neutral;
  else if (id == "gallery.button.primary")
    t = Target::Primary;
  else if (id == "gallery.button.destructive")
    t = Target::Destructive;
  else if (id == "gallery.flap.toggle")
    t = Target::Toggle;
  else if (id == "gallery.menu.open")
    t = Target::MenuButton;
  else if (id == "gallery.work")
    t = Target::Work;
  if (t != Target::None) {
    // Activate works on every target; Toggle only on the navigator toggle; ShowContextMenu only on
    // the Actions button. For example, Toggle on "gallery.work" returns false.
    bool ok = action.kind == ActionKind::Activate ||
              (t == Target::Toggle && action.kind == ActionKind::Toggle) ||
              (t == Target::MenuButton && action.kind == ActionKind::ShowContextMenu);
    if (!ok) return false;
    activate(t, ctx.now);
    ctx.request_redraw();
    return true;
  }
  // The empty state and the menu answer for their own elements.
  return false;
}

// Asks the menu first, then the empty state, then the text widgets, and only then offers the
// pointer hand over a button.
std::optional<CursorShape> GalleryRoot::cursor_shape(Point pos) const {
  if (auto c = m_menu.cursor_shape(pos)) return c;
  if (auto c = m_empty.cursor_shape(pos)) return c;
  for (const Widget* w :
       {static_cast<const Widget*>(&m_editor), static_cast<const Widget*>(&m_name),
        static_cast<const Widget*>(&m_password)})
    if (auto c = w->cursor_shape(pos)) return c;
  if (hit(pos) != Target::None) return CursorShape::Pointer;
  return std::nullopt;
}

// The menu counts as a child only while it is open.
std::vector<Widget*> GalleryRoot::children() {
  std::vector<Widget*> out{&m_empty, &m_editor, &m_name, &m_password};
  if (m_menu.is_open()) out.push_back(&m_menu);
  return out;
}

std::vector<const Widget*> GalleryRoot::children() const {
  std::vector<const Widget*> out{&m_empty, &m_editor, &m_name, &m_password};
  if (m_menu.is_open()) out.push_back(&m_menu);
  return out;
}

// Frames continue while the navigator moves, while the bubble asks for them, and while the task
// runs, so that frame_update can see the deadline pass.
bool GalleryRoot::needs_frame(Instant now) const {
  return m_flap.position != m_flap_target || m_bubble.needs_frame(now) || m_work_until.has_value();
}

// Returns the first focused widget, in the order editor, host input, password input.
const Widget* GalleryRoot::focused_text() const {
  if (m_editor.focused()) return &m_editor;
  if (m_name.focused()) return &m_name;
  if (m_password.focused()) return &m_password;
  return nullptr;
}

bool GalleryRoot::route_text_event(EventContext& ctx, const Event& event) {
  Widget* texts[] = {&m_editor, &m_name, &m_password};
  const Rect areas[] = {m_editor_area, m_name_area, m_password_area};
  // A primary press focuses the text widget under it and unfocuses the others; a press outside all
  // three unfocuses them all.
  if (auto* p = std::get_if<PointerPress>(&event); p && p->button == PointerButton::Primary)
    for (int i = 0; i < 3; ++i) texts[i]->set_focused(areas[i].contains(p->pos));
  // Positioned events go to the widget that holds pointer capture, otherwise to the one under the
  // pointer, and are dropped here when neither applies.
  if (const Point* pos = event_position(event)) {
    // A drag stays with its widget; otherwise the widget under the pointer.
    for (Widget* w : texts)
      if (w->has_pointer_capture()) {
        w->handle_event(ctx, event);
        return ctx.consumed;
      }
    for (int i = 0; i < 3; ++i)
      if (areas[i].contains(*pos)) {
        texts[i]->handle_event(ctx, event);
        return ctx.consumed;
      }
    return false;
  }
  // Events without a position, such as keys and text, go to the widget with keyboard focus; the
  // return value is whether that widget consumed the event.
  for (Widget* w : texts)
    if (w->has_keyboard_focus()) {
      w->handle_event(ctx, event);
      return ctx.consumed;
    }
  return false;
}

void GalleryRoot::draw_text_widgets(DrawContext& ctx) {
  const Theme& theme = ctx.theme;
  const Colors& c = theme.colors;
  draw_section(ctx, m_editor_area.x0, m_editor_area.y0 - 20, "CODE EDITOR AND TEXT INPUTS");
  m_editor.draw_embedded(ctx);
  for (TextInput* input : {&m_name, &m_password}) {
    Rect area = input == &m_name ? m_name_area : m_password_area;
    // The focused input gets a fill and a focus outline; the others are drawn as plain cards.
    if (input->focused()) {
      ctx.scene.fill_rounded_rect(area, 6, c.code_background);
      ctx.scene.stroke_rounded_rect(area, 6, 1.5, c.focus_outline);
    } else {
      surface::card(ctx.scene, theme, area, 6, c.code_background);
    }
    input->draw(ctx);
  }
}

std::optional<Rect> GalleryRoot::ime_cursor_rect() const {
  const Widget* w = focused_text();
  return w ? w->ime_cursor_rect() : std::nullopt;
}

// True while any text widget has focus, which is also when ime_cursor_rect and text_review have a
// widget to ask.
bool GalleryRoot::needs_commit() const { return focused_text() != nullptr; }

std::optional<TextReview> GalleryRoot::text_review() const {
  const Widget* w = focused_text();
  return w ? w->text_review() : std::nullopt;
}

}  // namespace gallery
