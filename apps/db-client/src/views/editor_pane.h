#pragma once
// The Query tab's own controls: the toolbar (Run, Snippets and its menu), the SQL editor, the
// divider that sets the editor's height (drag, keys, a small resize menu), the results header and
// the top edge of the query grid. The root widget lays the stack out and routes input here.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "session/operations.h"
#include "session/session.h"
#include "views/grid.h"
#include "vorn_ui/code_editor.h"
#include "vorn_ui/context_menu.h"
#include "vorn_ui/widget.h"

namespace db_client {

namespace pane_style {
inline constexpr double EDITOR_FONT_PX = 13.5;
inline constexpr double RUN_MIN_WIDTH = 150;
inline constexpr double SNIPPETS_MIN_WIDTH = 110;
inline constexpr double RUN_LABEL_PX = 13;
inline constexpr double SHORTCUT_PX = 12;
inline constexpr double SNIPPETS_LABEL_PX = 12.5;
inline constexpr double SNIPPET_ROW = 28;
inline constexpr double SNIPPET_MENU_WIDTH = 240;
inline constexpr double SNIPPET_MENU_HEIGHT = 140;
inline constexpr double SNIPPET_NAME_PX = 12;
inline constexpr double HEADER_PX = 12;
inline constexpr double RESIZE_STEP = 24;
}  // namespace pane_style

inline constexpr std::string_view RUN_LABEL = "▶  Run";
inline constexpr std::string_view RUN_SHORTCUT = "⌘↵";
// While a statement runs the Run button turns into its cancel.
inline constexpr std::string_view CANCEL_LABEL = "■  Cancel";
inline constexpr std::string_view SNIPPETS_LABEL = "Snippets ▾";
inline constexpr std::string_view QUERY_FAILED_PREFIX =
    "✕ Query failed — previous result remains visible: ";

// ---- the results header ----
enum class HeaderTone : uint8_t { Muted, Busy, Success, Error };
struct ResultsHeaderText {
  std::string text;
  HeaderTone tone = HeaderTone::Muted;
  friend bool operator==(const ResultsHeaderText&, const ResultsHeaderText&) = default;
};
ResultsHeaderText results_header_text(const Session& session);

// "Automatic, 180 pixels": the height rounded half to even.
std::string divider_value_text(bool automatic, double height);
// The query grid's top at draw time: just under the editor, never below the grid's bottom.
double query_grid_top(double editor_bottom, double grid_bottom, float scale);

// The SQL editor as a child widget. The root paints it in order with the toolbar and the divider,
// so its own draw does nothing; everything else reaches the code editor.
class QueryEditorChild final : public vorn_ui::Widget {
 public:
  QueryEditorChild();

  vorn_ui::CodeEditor editor;
  bool focused = true;
  float last_width = 1.0f;

  // Gives or takes keyboard focus (the caret shows only while focused).
  void set_focus(bool focus);

  vorn_ui::NodeId build_layout(vorn_ui::LayoutTree& tree, vorn_ui::UiContext& ctx) override;
  vorn_ui::Size measure(vorn_ui::UiContext& ctx, vorn_ui::Size available) override;
  void draw(vorn_ui::DrawContext&) override {}
  void handle_event(vorn_ui::EventContext& ctx, const vorn_ui::Event& event) override;
  std::optional<vorn_ui::AccessNode> accessibility() const override;
  bool perform_action(const vorn_ui::SemanticAction& action, vorn_ui::UiContext& ctx) override;
  // The editor's key actions by name ("vorn.key-action:select-all").
  bool perform_semantic_action(std::string_view id, const vorn_ui::SemanticAction& action,
                               vorn_ui::UiContext& ctx) override;
  std::optional<vorn_ui::CursorShape> cursor_shape(vorn_ui::Point pos) const override;
  std::optional<vorn_ui::Rect> ime_cursor_rect() const override;
  bool needs_commit() const override;
  std::optional<vorn_ui::TextReview> text_review() const override;
  std::optional<std::string> get_state() const override;
  void set_state(std::string_view state) override;
  bool needs_frame(vorn_ui::Instant now) const override;
  std::optional<vorn_ui::Instant> wake_at() const override;
  bool has_keyboard_focus() const override;
  bool has_pointer_capture() const override;
  void set_focused(bool focus) override { set_focus(focus); }
};

// What the divider asks its owner to do; kept until the owner applies it.
struct DividerCommand {
  enum class Kind : uint8_t { None, Resize, Reset, OpenMenu } kind = Kind::None;
  double delta = 0;
};

class QueryDivider final : public vorn_ui::Widget {
 public:
  static constexpr std::string_view ID = "db.query-divider";

  vorn_ui::Rect rect;
  double editor_height = 0;
  bool automatic = true;
  bool focused = false;
  DividerCommand pending;

  vorn_ui::NodeId build_layout(vorn_ui::LayoutTree& tree, vorn_ui::UiContext& ctx) override;
  void draw(vorn_ui::DrawContext& ctx) override;
  // Keys while focused: Down/Up resize by ±24, Home resets, Enter/Menu/space open the menu.
  void handle_event(vorn_ui::EventContext& ctx, const vorn_ui::Event& event) override;
  std::optional<vorn_ui::AccessNode> accessibility() const override;
  bool perform_action(const vorn_ui::SemanticAction& action, vorn_ui::UiContext& ctx) override;
  std::optional<vorn_ui::CursorShape> cursor_shape(vorn_ui::Point pos) const override;
  bool has_keyboard_focus() const override { return focused; }
};

class QueryResizeMenu final : public vorn_ui::Widget {
 public:
  static constexpr std::string_view ID = "db.query-resize-menu";
  static constexpr std::array<std::string_view, 3> ITEM_IDS = {
      "db.increase-query-height", "db.decrease-query-height", "db.reset-query-height"};

  QueryResizeMenu();
  vorn_ui::ContextMenu menu;

  bool is_open() const { return menu.is_open(); }
  vorn_ui::NodeId build_layout(vorn_ui::LayoutTree& tree, vorn_ui::UiContext& ctx) override;
  void draw(vorn_ui::DrawContext& ctx) override { menu.draw(ctx); }
  void handle_event(vorn_ui::EventContext& ctx, const vorn_ui::Event& event) override {
    menu.handle_event(ctx, event);
  }
  std::optional<vorn_ui::AccessNode> accessibility() const override { return menu.accessibility(); }
  bool perform_semantic_action(std::string_view id, const vorn_ui::SemanticAction& action,
                               vorn_ui::UiContext& ctx) override {
    return menu.perform_semantic_action(id, action, ctx);
  }
  bool has_keyboard_focus() const override { return menu.is_open(); }
};

// Everything the Query tab draws besides the grid itself, in paint order.
struct QueryTabFrame {
  vorn_ui::Rect toolbar;
  vorn_ui::Rect results_header;
  double main_x0 = 0;
  bool confirmation_pending = false;  // the confirmation panel takes the header's place
};

class QueryEditorPane {
 public:
  QueryEditorChild editor;
  QueryDivider divider;
  QueryResizeMenu resize_menu;

  // Height model: automatic follows the content; manual keeps what the divider set.
  bool manual = false;
  double manual_height = 0;

  struct Drag {
    bool active = false;
    double start_y = 0;
    double start_height = 0;
  } drag;

  // Toolbar state, hit rectangles recomputed at every draw.
  vorn_ui::Rect run_rect;
  vorn_ui::Rect snippets_rect;
  bool run_hover = false;
  bool snippets_hover = false;
  bool snippets_open = false;
  std::optional<size_t> snippet_hover;

  // ---- layout ----
  double line_height() const { return editor.editor.line_height(); }
  double content_height() const { return editor.editor.content_height(); }
  std::optional<double> requested_height() const {
    return manual ? std::optional<double>(manual_height) : std::nullopt;
  }
  // Takes the stack's rectangles from the layout pass. True when the editor's width moved by more
  // than half a pixel (the caller then asks for a relayout).
  bool place(const vorn_ui::Rect& editor_rect, const vorn_ui::Rect& divider_rect,
             const vorn_ui::Rect& main_area);

  // ---- drawing ----
  // Toolbar, editor, divider, results header, the grid (when a result exists) and the open
  // snippets menu.
  void draw(vorn_ui::DrawContext& ctx, const QueryTabFrame& frame, const Session& session,
            ResultGrid& grid);
  void draw_toolbar(vorn_ui::DrawContext& ctx, const vorn_ui::Rect& band, bool running = false);
  void draw_results_header(vorn_ui::DrawContext& ctx, const vorn_ui::Rect& band, double x,
                           const Session& session) const;
  void draw_snippets_menu(vorn_ui::DrawContext& ctx) const;
  vorn_ui::Rect snippets_menu_rect() const;
  std::optional<size_t> snippet_at(vorn_ui::Point p) const;

  // ---- input ----
  // Hover of the toolbar buttons and the snippets menu's rows. True when anything changed.
  bool hover(vorn_ui::Point p);
  // While the divider is dragged, the manual height follows the pointer. True when dragging (the
  // caller then runs the layout pass).
  bool drag_to(vorn_ui::Point p);
  // The divider's keys while it has focus. True when consumed.
  bool divider_key(vorn_ui::EventContext& ctx, const vorn_ui::Event& event);
  // Presses on the divider: secondary opens the resize menu, primary starts a drag.
  bool press_divider(const vorn_ui::PointerPress& press, vorn_ui::UiContext& ctx);
  // Ends a drag; true when one was active.
  bool end_drag();
  // Run, Snippets and the open snippets menu. A press that misses the menu closes it and is not
  // consumed.
  bool press_toolbar(const vorn_ui::PointerPress& press, DbClientState& state,
                     vorn_ui::UiContext& ctx);
  // A primary press anywhere: inside the editor it takes focus, elsewhere the editor loses it.
  void focus_press(vorn_ui::Point p);
  bool close_snippets();
  // The resize menu while open: the event goes to it and a chosen item is applied.
  bool route_to_resize_menu(vorn_ui::EventContext& ctx, const vorn_ui::Event& event);
  // Leaving the Query tab: the divider loses focus and the resize menu closes.
  void leave_tab();

  // ---- commands ----
  void resize_by(double delta, vorn_ui::UiContext& ctx);
  void reset_automatic(vorn_ui::UiContext& ctx);
  void open_resize_menu(vorn_ui::UiContext& ctx);
  void choose_snippet(size_t index, DbClientState& state, vorn_ui::UiContext& ctx);
  // Applies what the divider and the resize menu left pending (keys, accessibility actions).
  void apply_pending(vorn_ui::UiContext& ctx);
  // The resize menu's item identifiers (open or not) and the divider's own.
  bool perform_semantic_action(std::string_view id, const vorn_ui::SemanticAction& action,
                               vorn_ui::UiContext& ctx);

  std::optional<vorn_ui::CursorShape> cursor_shape(vorn_ui::Point p) const;
  bool has_pointer_capture() const { return drag.active || editor.has_pointer_capture(); }

 private:
  vorn_ui::Rect m_main;
};

}  // namespace db_client
