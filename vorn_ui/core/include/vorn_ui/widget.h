#pragma once
// The widget protocol. The window owns one root widget and drives it on the UI thread:
//
//   every frame:  root.frame_update(ctx)                         (the per-frame hook)
//                 if a relayout is due: node = root.build_layout(tree),
//                                       tree.compute(node, window size),
//                                       root.apply_layout(tree, node, {0, 0})
//                 root.draw(ctx)
//   every input:  root.handle_event(ctx, event), then a frame is scheduled
//
// A relayout is due on the first frame, when the window size changes, when a call asked for one
// (UiContext::request_relayout) and when root.needs_relayout() answers true. Another frame follows
// while the root (or any widget in its child lists) answers needs_frame(now) with true, or at the
// instant wake_at() names; an idle window draws nothing and uses no CPU. The root routes events,
// layout and drawing to its children itself; the framework walks child lists only to find frame
// requests and to route semantic actions the root did not handle. A root that takes operations and
// publishes resources also implements vorn_actions::OperationTarget; the framework reaches it
// through LaunchDescription::invoke_operation, so this layer does not depend on the action
// framework.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn_ui/access.h"
#include "vorn_ui/clipboard.h"
#include "vorn_ui/clock.h"
#include "vorn_ui/event.h"
#include "vorn_ui/geometry.h"
#include "vorn_ui/layout.h"
#include "vorn_ui/scene.h"
#include "vorn_ui/text.h"
#include "vorn_ui/theme.h"

namespace vorn_ui {

// What widgets reach during any call from the window.
struct UiContext {
  TextRenderer &text;
  const Theme &theme;
  Instant now;
  Rect window;                     // logical pixels; x0 = y0 = 0
  double scale_factor = 1.0;       // logical to device pixels, for reference only
  Clipboard *clipboard = nullptr;  // null in contexts without one (tests may leave it unset)

  // Ask for another frame after this one (a changed state that must be drawn).
  void request_redraw() { redraw_requested = true; }
  // Ask for build_layout/apply_layout before the next draw.
  void request_relayout() { relayout_requested = true; }
  bool redraw_requested = false;
  bool relayout_requested = false;
};

struct FrameContext : UiContext {};

struct DrawContext : UiContext {
  Scene &scene;
  DrawContext(UiContext ui, Scene &s) : UiContext(ui), scene(s) {}
};

struct EventContext : UiContext {
  // Set by the widget that used the event; parents stop routing it further.
  bool consumed = false;
  void consume() { consumed = true; }
};

enum class CursorShape : uint8_t {
  Default,
  Pointer,  // a hand over links and buttons
  Text,     // I-beam
  RowResize,
  ColumnResize,
  Move,
  Wait,
  NotAllowed,
};

// The text around the caret, for input methods (surrounding text, cursor and anchor as byte offsets
// into `text`).
struct TextReview {
  std::string text;
  size_t cursor = 0;
  size_t anchor = 0;
};

class Widget {
 public:
  virtual ~Widget() = default;

  // Per-frame hook, before layout and drawing (the root drains its background work here).
  virtual void frame_update(FrameContext &ctx) {}

  // Layout: the default contributes one leaf sized by measure().
  virtual NodeId build_layout(LayoutTree &tree, UiContext &ctx);
  virtual Size measure(UiContext &ctx, Size available) { return {0, 0}; }
  // Reads this widget's node (offset by the parent origin) and lays out what it owns.
  virtual void apply_layout(const LayoutTree &tree, NodeId node, Point parent_origin,
                            UiContext &ctx) {}

  virtual void draw(DrawContext &ctx) {}
  virtual void handle_event(EventContext &ctx, const Event &event) {}

  // The widget's accessibility tree; nullopt when it exposes nothing of its own.
  virtual std::optional<AccessNode> accessibility() const { return std::nullopt; }
  // An accessibility action on this widget's own node. True when handled.
  virtual bool perform_action(const SemanticAction &action, UiContext &ctx) { return false; }
  // A semantic action on the element with this identifier anywhere inside the widget.
  virtual bool perform_semantic_action(std::string_view id, const SemanticAction &action,
                                       UiContext &ctx) {
    return false;
  }

  // Pointer cursor at `pos`; nullopt leaves the choice to the parent (default arrow at the root).
  virtual std::optional<CursorShape> cursor_shape(Point pos) const { return std::nullopt; }
  // Where the input method's candidate window should appear (the caret).
  virtual std::optional<Rect> ime_cursor_rect() const { return std::nullopt; }
  // True while the widget takes text: the window then enables the input method and delivers
  // ImePreedit/ImeCommit events.
  virtual bool needs_commit() const { return false; }
  virtual std::optional<TextReview> text_review() const { return std::nullopt; }

  // View state (caret, scroll, ...) kept across runs as an opaque text; the window saves the root's
  // on close and restores it after construction.
  virtual std::optional<std::string> get_state() const { return std::nullopt; }
  virtual void set_state(std::string_view state) {}

  virtual std::vector<Widget *> children() { return {}; }
  virtual std::vector<const Widget *> children() const { return {}; }

  // Frame requests: true while animating or waiting on background work.
  virtual bool needs_frame(Instant now) const { return false; }
  // A later instant at which to draw (a caret blink) without drawing every frame until then.
  virtual std::optional<Instant> wake_at() const { return std::nullopt; }
  // Asked once per frame; may clear the widget's own flags.
  virtual bool needs_relayout() { return false; }
  // Focus queries, for the window's input-method and pointer-grab decisions.
  virtual bool has_keyboard_focus() const { return false; }
  virtual bool has_pointer_capture() const { return false; }
  // Called when the window gains or loses keyboard focus.
  virtual void set_focused(bool focused) {}
  // True while background work the user started has not finished (a running statement);
  // automation's "wait" returns only once this is false and no frame is pending.
  virtual bool has_work_in_flight() const { return false; }
};

// Walks `root` and its child lists depth first; stops when `visit` returns true.
bool walk_widgets(Widget &root, const std::function<bool(Widget &)> &visit);

// Routes a semantic action: the root first, then each widget in its child lists, and finally
// perform_action on the widget whose own accessibility node carries the identifier.
bool dispatch_semantic_action(Widget &root, std::string_view id, const SemanticAction &action,
                              UiContext &ctx);

}  // namespace vorn_ui
