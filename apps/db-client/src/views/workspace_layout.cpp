/*
 * Computes the workspace rectangles from the window, the navigator's animated reveal and the
 * current tab. NavigatorState keeps the user's open or closed choice for the current width mode
 * and eases flap.position toward it each frame. layout_workspace places the navigator beside the
 * main area when wide or sliding over it when narrow, the schema tree below the connection list,
 * the tab strip and toggle. Only the rectangles the active tab uses are set. ordered keeps derived
 * rectangles from turning inside out in a small window.
 */
#include "views/workspace_layout.h"

#include <algorithm>
#include <cmath>

namespace db_client {

namespace {

// These repeat the sidebar's spacing and must change together with it, or the schema tree overlaps
// or leaves a gap under the list.
constexpr double kNavigatorHeader = 32;
constexpr double kConnectionRow = 44;
constexpr double kEmptyMessage = 52;
constexpr double kNewConnectionButton = 30;
constexpr double kTreeGap = 16;
constexpr double kTabsLeft = 8;
constexpr double kTabPadding = 28;
constexpr double kTabGap = 4;
constexpr double kToggleLeft = 10;
constexpr double kToggleGap = 14;
// Each step covers 1 - exp(-14·dt) of the remaining distance: at 60 frames per second, dt ≈
// 0.0167, that is about 21%.
constexpr float kAnimationRate = 14.0f;
// Caps dt so a stalled frame moves at most 1 - exp(-1.4) ≈ 75% of the way instead of jumping.
constexpr double kLongestStep = 0.1;
constexpr float kSnap = 0.001f;

// A rectangle that never turns inside out when its window is too small for its margins.
Rect ordered(double x0, double y0, double x1, double y1) {
  return {x0, y0, std::max(x0, x1), std::max(y0, y1)};
}

}  // namespace

BandHeights measure_bands(const vorn_ui::TextRenderer& text, const vorn_ui::Theme& theme) {
  double h13 = text.measure("Ag", 13).height;
  double h12 = text.measure("Ag", 12).height;
  double p = theme.control_padding_y;
  BandHeights b;
  b.tab_strip = std::max(2 * p + h13 + 12, 38.0);
  b.toolbar = std::max(h13 + 10 + 12, 40.0);
  b.results_header = std::max(h12 + 10, 26.0);
  b.toggle = std::max(b.tab_strip - 12, 26.0);
  b.tab_inset = 6;
  return b;
}

bool NavigatorState::open_state(bool narrow) const {
  // An explicit choice wins; otherwise narrow windows start closed and wide ones use
  // wide_default_open.
  if (choice) return *choice == NavigatorChoice::Open;
  return narrow ? false : wide_default_open;
}

bool NavigatorState::open_for_input(bool narrow) const {
  // Narrow input follows only an explicit Open, whatever the animation shows; wide input follows
  // the flap once it is more than half revealed.
  if (narrow) return choice == NavigatorChoice::Open;
  return flap.reveal() > 0.5f;
}

bool NavigatorState::animating(bool narrow) const {
  return std::abs(flap.position - target(narrow)) >= kSnap;
}

void NavigatorState::step(bool narrow, vorn_ui::Instant now) {
  // The first step jumps straight to the target, so the navigator does not animate in at start-up.
  if (!last_narrow) {
    last_narrow = narrow;
    flap.position = target(narrow);
    last_step = now;
    return;
  }
  // Crossing between narrow and wide drops the choice, so each mode goes back to its default.
  if (*last_narrow != narrow) {
    choice.reset();
    last_narrow = narrow;
  }
  double dt = std::clamp(vorn_ui::seconds_between(last_step, now), 0.0, kLongestStep);
  last_step = now;
  float goal = target(narrow);
  flap.position += (goal - flap.position) * (1.0f - std::exp(-kAnimationRate * float(dt)));
  // Snapping ends the ease, which otherwise never reaches the goal exactly, and lets animating
  // report false.
  if (std::abs(flap.position - goal) < kSnap) flap.position = goal;
}

void NavigatorState::toggle(bool narrow) {
  // Stores the opposite of the state currently in effect, including a default, so the first toggle
  // always flips what is shown.
  choice = open_state(narrow) ? NavigatorChoice::Closed : NavigatorChoice::Open;
}

QueryStack layout_query_stack(const Rect& main, const BandHeights& bands,
                              const EditorMetrics& editor) {
  double t = main.y0 + bands.tab_strip + bands.toolbar;
  double r = bands.results_header;
  double l = editor.line_height;
  // The editor may use what is left after the divider, results header, minimum grid room and
  // margin; never negative.
  double available = std::max(main.y1 - t - DIVIDER_HEIGHT - r - GRID_MIN_ROOM - PANE_MARGIN, 0.0);
  double h = editor.manual_height ? *editor.manual_height : 2 * l + editor.content_height;
  // The lower bound shrinks to available when that is under three lines: with l = 18 and available
  // = 40, h is 40. With available = 400 and content 20, h = 36 + 20 = 56 stays in [54, 400].
  h = std::clamp(h, std::min(3 * l, available), available);

  double x0 = main.x0 + PANE_MARGIN;
  double x1 = main.x1 - PANE_MARGIN;
  QueryStack s;
  s.available = available;
  s.editor_height = h;
  s.toolbar = ordered(main.x0, main.y0 + bands.tab_strip, main.x1, t);
  s.editor = ordered(x0, t, x1, t + h);
  s.divider = ordered(x0, t + h, x1, t + h + DIVIDER_HEIGHT);
  s.results_header = ordered(x0, s.divider.y1, x1, s.divider.y1 + r);
  s.grid = ordered(x0, s.results_header.y1, x1, main.y1 - PANE_MARGIN);
  return s;
}

// Worked value: top 0 with 2 connections gives 32 + 88 + 0 + 30 + 16 = 166.
double schema_tree_top(double navigator_top, size_t connections) {
  double empty = connections == 0 ? kEmptyMessage : 0;
  return navigator_top + kNavigatorHeader + kConnectionRow * double(connections) + empty +
         kNewConnectionButton + kTreeGap;
}

Rect toggle_rect(const Rect& main, const BandHeights& bands, bool shown) {
  // A hidden toggle gets an empty rectangle, which the tab layout leaves no room for.
  if (!shown) return {};
  double size = bands.toggle;
  double top = main.y0 + (bands.tab_strip - size) / 2;
  return {main.x0 + kToggleLeft, top, main.x0 + kToggleLeft + size, top + size};
}

Rect toggle_rect(const WorkspaceLayout& layout, const BandHeights& bands, bool shown) {
  Rect r = toggle_rect(layout.main, bands, shown);
  if (!shown || !layout.narrow) return r;
  // When narrow, the toggle shifts right by how far the navigator covers the main area, limited so
  // its right edge stays kToggleLeft inside the window.
  double dx = std::max(layout.navigator.x1 - layout.main.x0, 0.0);
  dx = std::min(dx, std::max(layout.window.x1 - kToggleLeft - r.x1, 0.0));
  return r.translated(dx, 0);
}

std::vector<TabHit> layout_tabs(const Rect& main, const BandHeights& bands, bool toggle_visible,
                                const vorn_ui::TextRenderer& text) {
  std::vector<TabHit> tabs;
  // Tabs start after the toggle and its gap only when the toggle is visible.
  double x = main.x0 + kTabsLeft + (toggle_visible ? bands.toggle + kToggleGap : 0);
  for (size_t i = 0; i < TAB_ORDER.size(); ++i) {
    double w = text.measure(TAB_CAPTIONS[i], TAB_CAPTION_PX).width + kTabPadding;
    tabs.push_back(
        {TAB_ORDER[i],
         {x, main.y0 + bands.tab_inset, x + w, main.y0 + bands.tab_strip - bands.tab_inset}});
    x += w + kTabGap;
  }
  return tabs;
}

WorkspaceLayout layout_workspace(const LayoutInput& in) {
  const Rect& w = in.window;
  WorkspaceLayout l;
  l.window = w;
  l.narrow = is_narrow(w.width());
  double nav_w = navigator_width(w.width());
  if (!l.narrow) {
    // Wide: the navigator's width scales with reveal and the main area takes the rest.
    double edge = w.x0 + double(in.reveal) * nav_w;
    l.navigator = {w.x0, w.y0, edge, w.y1};
    l.main = {edge, w.y0, w.x1, w.y1};
  } else {
    // Narrow: the navigator keeps full width and slides in from the left by slide; main keeps the
    // whole window, under a scrim while reveal exceeds 0.001.
    double left = w.x0 - (1.0 - double(in.slide)) * nav_w;
    l.navigator = {left, w.y0, left + nav_w, w.y1};
    l.main = w;
    if (in.reveal > 0.001f) l.scrim = w;
  }
  const Rect& m = l.main;
  const BandHeights& b = in.bands;
  // Clamping to the navigator's bottom leaves an empty tree rather than one with its top below its
  // bottom.
  double tree_top = std::min(schema_tree_top(l.navigator.y0, in.connections), l.navigator.y1);
  l.schema_tree = {l.navigator.x0, tree_top, l.navigator.x1, l.navigator.y1};
  l.tab_strip = ordered(m.x0, m.y0, m.x1, m.y0 + b.tab_strip);
  l.empty_state = ordered(m.x0, m.y0 + b.tab_strip, m.x1, m.y1);
  l.toggle = toggle_rect(l, b, toggle_shown(l.narrow, in.reveal));
  // Only the active tab's rectangles are filled in; the others keep WorkspaceLayout's defaults.
  switch (in.tab) {
    case WorkspaceTab::Query: {
      QueryStack s = layout_query_stack(m, b, in.editor);
      l.query_toolbar = s.toolbar;
      l.editor = s.editor;
      l.divider = s.divider;
      l.results_header = s.results_header;
      l.query_grid = s.grid;
      l.editor_height = s.editor_height;
      break;
    }
    case WorkspaceTab::Data:
      l.data_toolbar = ordered(m.x0, m.y0 + b.tab_strip, m.x1, m.y0 + b.tab_strip + b.toolbar);
      l.data_grid =
          ordered(m.x0 + PANE_MARGIN, l.data_toolbar.y1, m.x1 - PANE_MARGIN, m.y1 - PANE_MARGIN);
      break;
    case WorkspaceTab::Structure:
      l.structure = ordered(m.x0 + PANE_MARGIN, m.y0 + b.tab_strip + PANE_MARGIN,
                            m.x1 - PANE_MARGIN, m.y1 - PANE_MARGIN);
      break;
  }
  return l;
}

}  // namespace db_client
