#pragma once
// The upper part of the navigator: the saved connections with their engine badge, status dot and
// hover-only remove button, the empty message and the "+  New connection" button. Drawing records
// the hit rectangles that the next presses are tested against.
#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "core/model.h"
#include "vorn_ui/geometry.h"
#include "vorn_ui/scene.h"
#include "vorn_ui/text.h"
#include "vorn_ui/theme.h"

namespace db_client {

struct Palette;

// Height the connections part takes above the schema tree: header, rows, empty message, button
// and the gap below it.
double sidebar_height(size_t connections);

struct SidebarHit {
  enum class Kind : uint8_t { NewConnection, Remove, Row };
  Kind kind = Kind::Row;
  size_t index = 0;  // the connection's list index (not for NewConnection)
  friend bool operator==(const SidebarHit&, const SidebarHit&) = default;
};

struct SidebarState {
  std::vector<std::pair<size_t, vorn_ui::Rect>> row_hits;
  std::vector<std::pair<size_t, vorn_ui::Rect>> remove_hits;
  vorn_ui::Rect new_button;
  std::optional<size_t> hovered_row;
  vorn_ui::Point pointer;

  void draw(vorn_ui::Scene& scene, const vorn_ui::Theme& theme, const vorn_ui::TextRenderer& text,
            const vorn_ui::Rect& navigator, std::span<const ConnectionProfile> connections,
            size_t active, bool active_connected = false);
  // Remembers the pointer and recomputes the hovered row from the last drawing.
  void pointer_moved(vorn_ui::Point p);
  // The button first, then the remove buttons, then the rows.
  std::optional<SidebarHit> hit_test(vorn_ui::Point p) const;

 private:
  void draw_row(vorn_ui::Scene& scene, const vorn_ui::Theme& theme, const Palette& roles,
                const vorn_ui::TextRenderer& text, const vorn_ui::Rect& row,
                const ConnectionProfile& profile, size_t index, bool active, bool connected);
};

}  // namespace db_client
