#pragma once
// How the window divides into panes: band heights from measured text, the docked or overlay
// navigator and its animation, the main area with its tab strip, and the Query tab's vertical
// stack. Pure functions over plain rectangles, so geometry is testable without a window.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "session/session.h"
#include "vorn_ui/clock.h"
#include "vorn_ui/flap_state.h"
#include "vorn_ui/geometry.h"
#include "vorn_ui/text.h"
#include "vorn_ui/theme.h"

namespace db_client {

using vorn_ui::Rect;

// Windows at least this wide dock the navigator; narrower ones slide it over the content.
inline constexpr double WIDE_MIN_WIDTH = 820;
inline constexpr double NAVIGATOR_MAX_WIDTH = 268;
// Gaps of the Query tab's stack: divider height, room kept for the grid, the grid's margin.
inline constexpr double DIVIDER_HEIGHT = 10;
inline constexpr double GRID_MIN_ROOM = 56;
inline constexpr double PANE_MARGIN = 8;
// The editor's line height when it reports no font size.
inline constexpr double FALLBACK_LINE_HEIGHT = 20;

inline constexpr std::array<std::string_view, 3> TAB_CAPTIONS = {"Query", "Data", "Structure"};
inline constexpr std::array<WorkspaceTab, 3> TAB_ORDER = {WorkspaceTab::Query, WorkspaceTab::Data,
                                                          WorkspaceTab::Structure};
inline constexpr double TAB_CAPTION_PX = 13;

inline bool is_narrow(double window_width) { return window_width < WIDE_MIN_WIDTH; }
inline double navigator_width(double window_width) {
  return std::min(window_width, NAVIGATOR_MAX_WIDTH);
}

// Heights of the horizontal bands, from the measured height of "Ag".
struct BandHeights {
  double tab_strip = 38;
  double toolbar = 40;
  double results_header = 26;
  double toggle = 26;  // side of the navigator toggle button
  double tab_inset = 6;
  friend bool operator==(const BandHeights&, const BandHeights&) = default;
};
BandHeights measure_bands(const vorn_ui::TextRenderer& text, const vorn_ui::Theme& theme);

enum class NavigatorChoice : uint8_t { Closed, Open };

// The navigator's slide position and what the user asked for. Crossing the breakpoint forgets
// the explicit choice, so each presentation starts from its own default.
struct NavigatorState {
  vorn_ui::FlapState flap;  // position 1.0 at construction
  std::optional<NavigatorChoice> choice;
  std::optional<bool> last_narrow;  // unknown before the first layout
  bool wide_default_open = true;
  vorn_ui::Instant last_step = vorn_ui::Clock::now();

  // Open or closed as the user sees it: the choice if any, else the presentation's default.
  bool open_state(bool narrow) const;
  float target(bool narrow) const { return open_state(narrow) ? 1.0f : 0.0f; }
  // Open for interaction: narrow windows follow the choice, wide ones the reveal.
  bool open_for_input(bool narrow) const;
  bool animating(bool narrow) const;
  // Moves the position toward its target; the first call jumps there.
  void step(bool narrow, vorn_ui::Instant now);
  void toggle(bool narrow);
};

// The Query tab's vertical stack.
struct QueryStack {
  Rect toolbar;
  Rect editor;
  Rect divider;
  Rect results_header;
  Rect grid;
  double editor_height = 0;
  double available = 0;  // the most the editor may take
};

// What the editor contributes: its line height, its content height and a manual height when the
// divider set one.
struct EditorMetrics {
  double line_height = FALLBACK_LINE_HEIGHT;
  double content_height = 0;
  std::optional<double> manual_height;
};

QueryStack layout_query_stack(const Rect& main, const BandHeights& bands,
                              const EditorMetrics& editor);

// Every rectangle of the workspace, recomputed by the layout pass.
struct WorkspaceLayout {
  Rect window;
  Rect navigator;
  Rect main;
  Rect scrim;
  Rect tab_strip;
  Rect schema_tree;
  Rect empty_state;
  Rect toggle;
  // Query tab
  Rect query_toolbar;
  Rect editor;
  Rect divider;
  Rect results_header;
  Rect query_grid;
  double editor_height = 0;
  // Data tab
  Rect data_toolbar;
  Rect data_grid;
  // Structure tab
  Rect structure;
  bool narrow = false;
};

struct LayoutInput {
  Rect window;
  float reveal = 1;
  float slide = 1;
  size_t connections = 0;
  WorkspaceTab tab = WorkspaceTab::Query;
  BandHeights bands;
  EditorMetrics editor;
};

WorkspaceLayout layout_workspace(const LayoutInput& in);

// The schema tree starts below the connections list, its empty message, the button and a gap.
double schema_tree_top(double navigator_top, size_t connections);

// The toggle shows unless the docked navigator is fully open.
inline bool toggle_shown(bool narrow, float reveal) { return narrow || reveal < 0.999f; }
Rect toggle_rect(const Rect& main, const BandHeights& bands, bool shown);
// The toggle of a laid-out window. On a narrow window it rides on the overlay navigator's right
// edge while the navigator shows, so it never covers the navigator's own header; it stays inside
// the window.
Rect toggle_rect(const WorkspaceLayout& layout, const BandHeights& bands, bool shown);

struct TabHit {
  WorkspaceTab tab;
  Rect rect;
};
// The three tabs from the left of the main area, moved right past a shown toggle.
std::vector<TabHit> layout_tabs(const Rect& main, const BandHeights& bands, bool toggle_visible,
                                const vorn_ui::TextRenderer& text);

}  // namespace db_client
