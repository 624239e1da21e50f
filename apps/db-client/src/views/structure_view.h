#pragma once
// The Structure tab: the selected table's columns, keys and indexes drawn as three simple tables.
// Stateless; everything is recomputed from the catalog entry at every draw.
#include <optional>
#include <string>

#include "core/results.h"
#include "session/session.h"
#include "vorn_ui/geometry.h"
#include "vorn_ui/scene.h"
#include "vorn_ui/text.h"
#include "vorn_ui/theme.h"

namespace db_client {

inline constexpr std::string_view kSelectTableForStructure =
    "Select a table to inspect its structure.";

// The table the selection names: in the first schema of that name, the table or view of that name.
const CatalogTable* find_catalog_table(const Catalog& catalog, const SelectedTable& selected);

// "t   (4 columns, 12 rows)"; the row part only when the catalog counted them.
std::string structure_title(const CatalogTable& table);

// Draws the structure of the selected table in `area`, or the select-a-table message when nothing
// is selected or the catalog no longer has it.
void draw_structure_tab(vorn_ui::Scene& scene, const vorn_ui::Theme& theme,
                        const vorn_ui::TextRenderer& text, const vorn_ui::Rect& area,
                        const Catalog& catalog, const std::optional<SelectedTable>& selected);

// Draws one table's structure in `area`.
void draw_structure(vorn_ui::Scene& scene, const vorn_ui::Theme& theme,
                    const vorn_ui::TextRenderer& text, const vorn_ui::Rect& area,
                    const CatalogTable& table);

}  // namespace db_client
