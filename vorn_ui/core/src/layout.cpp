/*
 * Lays out a flex-like tree. Nodes live in one flat vector and are referred to by index. compute()
 * gives the root the origin and the available size. place() then sizes children recursively along
 * the row or column axis from their preferred sizes, gap, padding and flex_grow. Locations are
 * stored relative to the parent; rect() adds a parent origin.
 */
#include "vorn_ui/layout.h"

#include <stdexcept>

namespace vorn_ui {

NodeId LayoutTree::leaf(LayoutStyle style, MeasureFn measure) {
  m_nodes.push_back(Node{style, std::move(measure), {}, {}, {}});
  // The returned id is the node's index, and it stays valid until clear().
  return NodeId{static_cast<uint32_t>(m_nodes.size() - 1)};
}

NodeId LayoutTree::container(LayoutStyle style, std::vector<NodeId> children) {
  m_nodes.push_back(Node{style, {}, std::move(children), {}, {}});
  return NodeId{static_cast<uint32_t>(m_nodes.size() - 1)};
}

void LayoutTree::clear() { m_nodes.clear(); }

Point LayoutTree::location(NodeId id) const { return m_nodes.at(id.index).location; }
Size LayoutTree::size(NodeId id) const { return m_nodes.at(id.index).size; }
const std::vector<NodeId>& LayoutTree::children(NodeId id) const {
  return m_nodes.at(id.index).children;
}

Rect LayoutTree::rect(NodeId id, Point parent_origin) const {
  const Node& n = m_nodes.at(id.index);
  return Rect::from_origin_size({parent_origin.x + n.location.x, parent_origin.y + n.location.y},
                                n.size);
}

// A node's preferred size is its measure function's answer when it has one. Otherwise it is the
// in-flow children's sum along the axis plus gaps and padding, and the largest child across. A row
// with padding 4, gap 2 and children 10×5 and 20×8 gives 40×16. A fixed width or height overrides
// either.
Size LayoutTree::preferred(const Node& n, Size available) const {
  Size s{};
  if (n.measure) {
    s = n.measure(available);
  } else if (!n.children.empty()) {
    bool row = n.style.axis == Axis::Row;
    double main = 0, cross = 0;
    size_t stacked = 0;
    for (NodeId c : n.children) {
      const Node& child = m_nodes.at(c.index);
      Size cs = preferred(child, available);
      if (child.style.absolute) continue;
      main += row ? cs.width : cs.height;
      cross = std::max(cross, row ? cs.height : cs.width);
      ++stacked;
    }
    if (stacked > 1) main += n.style.gap * static_cast<double>(stacked - 1);
    main += 2 * n.style.padding;
    cross += 2 * n.style.padding;
    s = row ? Size{main, cross} : Size{cross, main};
  }
  if (n.style.width) s.width = *n.style.width;
  if (n.style.height) s.height = *n.style.height;
  return s;
}

void LayoutTree::place(Node& n, Size size) {
  n.size = size;
  if (n.children.empty()) return;
  bool row = n.style.axis == Axis::Row;
  double pad = n.style.padding;
  // Clamped so that padding larger than the node leaves an empty content box, not a negative one.
  Size content{std::max(0.0, size.width - 2 * pad), std::max(0.0, size.height - 2 * pad)};
  double content_main = row ? content.width : content.height;
  double content_cross = row ? content.height : content.width;

  std::vector<Size> pref(n.children.size());
  double used = 0, grow = 0;
  size_t stacked = 0;
  for (size_t i = 0; i < n.children.size(); ++i) {
    const Node& child = m_nodes.at(n.children[i].index);
    pref[i] = preferred(child, content);
    if (child.style.absolute) continue;
    used += row ? pref[i].width : pref[i].height;
    grow += child.style.flex_grow;
    ++stacked;
  }
  if (stacked > 1) used += n.style.gap * static_cast<double>(stacked - 1);
  double spare = content_main - used;

  double cursor = pad;
  for (size_t i = 0; i < n.children.size(); ++i) {
    NodeId cid = n.children[i];
    Node& child = m_nodes.at(cid.index);
    // An absolute child sits at the padding corner and fills the content box unless it is fixed.
    // It takes no room from in-flow children.
    if (child.style.absolute) {
      child.location = {pad, pad};
      place(child, {child.style.width ? *child.style.width : content.width,
                    child.style.height ? *child.style.height : content.height});
      continue;
    }
    double main = row ? pref[i].width : pref[i].height;
    // Spare space, positive or negative, goes to growing children by flex_grow weight. With no
    // growers, only overflow is handled: children shrink in proportion, so 200 used in 150 leaves
    // each child 75% of its preferred length.
    if (grow > 0 && child.style.flex_grow > 0)
      main += spare * child.style.flex_grow / grow;
    else if (grow <= 0 && spare < 0 && used > 0)
      main += spare * main / used;  // shrink evenly
    main = std::max(0.0, main);
    double cross = child.style.stretch ? content_cross : (row ? pref[i].height : pref[i].width);
    // The cross size is capped by the content box even without stretch.
    cross = std::min(cross, content_cross);
    child.location = row ? Point{cursor, pad} : Point{pad, cursor};
    place(child, row ? Size{main, cross} : Size{cross, main});
    cursor += main + n.style.gap;
  }
}

void LayoutTree::compute(NodeId root, Size available) {
  Node& n = m_nodes.at(root.index);
  n.location = {0, 0};
  place(n, available);
}

}  // namespace vorn_ui
