#pragma once
// A small flexbox layout tree. Widgets contribute leaf nodes (their preferred size from
// Widget::measure) and containers stack them along one axis; after compute() every node has a
// location relative to its parent and a size. The tree is rebuilt only when a relayout is asked
// for, so it is cheap to keep simple.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "vorn_ui/geometry.h"

namespace vorn_ui {

struct NodeId {
  uint32_t index = 0;
  friend bool operator==(const NodeId &, const NodeId &) = default;
};

enum class Axis : uint8_t { Row, Column };

struct LayoutStyle {
  Axis axis = Axis::Column;
  double flex_grow = 0;         // share of spare main-axis space
  std::optional<double> width;  // fixed size overrides the measured one
  std::optional<double> height;
  bool stretch = true;  // fill the cross axis of the parent
  double padding = 0;
  double gap = 0;
  // Absolute children are placed at the parent's content origin with their own size and take no
  // room in the stack (overlays, whole-window roots).
  bool absolute = false;
};

// Preferred size for an available size.
using MeasureFn = std::function<Size(Size available)>;

class LayoutTree {
 public:
  NodeId leaf(LayoutStyle style, MeasureFn measure = {});
  NodeId container(LayoutStyle style, std::vector<NodeId> children);
  void clear();

  // Lays out the subtree at `root` into `available`; the root gets exactly that size.
  void compute(NodeId root, Size available);

  // Location relative to the parent's origin, and size.
  Point location(NodeId id) const;
  Size size(NodeId id) const;
  // Rectangle in the coordinates of the parent origin given (parent origin + location).
  Rect rect(NodeId id, Point parent_origin = {}) const;
  const std::vector<NodeId> &children(NodeId id) const;
  size_t node_count() const { return m_nodes.size(); }

 private:
  struct Node {
    LayoutStyle style;
    MeasureFn measure;
    std::vector<NodeId> children;
    Point location;
    Size size;
  };
  Size preferred(const Node &n, Size available) const;
  void place(Node &n, Size size);
  std::vector<Node> m_nodes;
};

}  // namespace vorn_ui
