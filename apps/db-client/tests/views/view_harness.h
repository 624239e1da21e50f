/*
 * Bundles a fixed-metrics text renderer, the default theme, a recording scene and a 1280 by 800
 * window, so a pane test can draw and then inspect the recorded commands. ui() builds a fresh
 * UiContext from these members on each call, stamped with the current time, and event() and draw()
 * wrap it. The column() and table() builders fill in defaults, so a test only states what it
 * checks.
 */
#pragma once
// Shared by the pane tests: fixed text metrics, the light theme, a recording scene and contexts
// built from them; small catalog builders.
#include <string>
#include <vector>

#include "core/results.h"
#include "vorn_ui/scene.h"
#include "vorn_ui/text.h"
#include "vorn_ui/theme.h"
#include "vorn_ui/widget.h"

namespace db_client::testing {

struct ViewHarness {
  vorn_ui::FixedTextRenderer text;
  vorn_ui::Theme theme = vorn_ui::Theme::default_theme();
  vorn_ui::RecordingScene scene;
  vorn_ui::Rect window{0, 0, 1280, 800};

  vorn_ui::UiContext ui() { return vorn_ui::UiContext{text, theme, vorn_ui::Clock::now(), window}; }
  vorn_ui::EventContext event() { return vorn_ui::EventContext{ui()}; }
  vorn_ui::DrawContext draw() { return vorn_ui::DrawContext(ui(), scene); }
};

inline ColumnInfo column(std::string name, std::string type, bool not_null = false,
                         bool pk = false) {
  ColumnInfo c;
  c.name = std::move(name);
  // The type is classified before it is moved into data_type; after the move, type could no longer
  // be relied on to hold its text.
  c.kind = classify_type(type);
  c.data_type = std::move(type);
  c.not_null = not_null;
  c.primary_key = pk;
  return c;
}

inline CatalogTable table(std::string name, std::vector<ColumnInfo> columns,
                          std::optional<uint64_t> rows = std::nullopt, bool view = false) {
  CatalogTable t;
  t.name = std::move(name);
  t.columns = std::move(columns);
  // Left as nullopt, the table counts as not counted, and the structure title then leaves out its
  // row part.
  t.row_count = rows;
  t.is_view = view;
  return t;
}

}  // namespace db_client::testing
