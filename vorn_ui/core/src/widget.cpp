/*
 * Provides the default layout hookup for widgets, a tree walk, and the routing of semantic actions
 * to the widget that accepts them.
 */
#include "vorn_ui/widget.h"

namespace vorn_ui {

NodeId Widget::build_layout(LayoutTree& tree, UiContext& ctx) {
  // The measure callback holds this and a reference to ctx, so both must outlive every layout
  // computation of the tree.
  return tree.leaf(LayoutStyle{}, [this, &ctx](Size available) { return measure(ctx, available); });
}

// Walks the tree pre-order, depth first, skipping null children and stopping at the first widget
// for which visit returns true.
bool walk_widgets(Widget& root, const std::function<bool(Widget&)>& visit) {
  if (visit(root)) return true;
  for (Widget* child : root.children())
    if (child && walk_widgets(*child, visit)) return true;
  return false;
}

bool dispatch_semantic_action(Widget& root, std::string_view id, const SemanticAction& action,
                              UiContext& ctx) {
  if (walk_widgets(root, [&](Widget& w) { return w.perform_semantic_action(id, action, ctx); }))
    return true;
  // Widgets that only answer for their own node (a splitter, a plain button).
  return walk_widgets(root, [&](Widget& w) {
    std::optional<AccessNode> node = w.accessibility();
    // An empty id matches no node, and perform_action runs only on the widget whose node
    // identifier equals id.
    return node && !id.empty() && node->identifier == id && w.perform_action(action, ctx);
  });
}

}  // namespace vorn_ui
