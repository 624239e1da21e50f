#pragma once
// The command-search catalog behind the "Database" provider and its refresh. The state is shared
// between the root widget, which refreshes it every frame, and the provider objects the palette
// asks, possibly from another thread; one lock guards it.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "views/resources.h"
#include "vorn_actions/action_spec.h"
#include "vorn_ui/search.h"

namespace db_client {

inline constexpr std::string_view SEARCH_PROVIDER_NAME = "Database";
inline constexpr std::string_view REFRESH_FAILED = "Database search index refresh failed: ";

struct SearchState {
  std::mutex lock;
  std::shared_ptr<vorn_ui::SearchCatalog> catalog;  // absent until the first refresh
  Published published;  // as last published (resources and their identifiers; no documents)

  std::optional<vorn_actions::Resource> find(std::string_view id) const {
    return published.find(id);
  }
  std::string fingerprint;
  std::optional<std::string> error;
};

// Everything the published set summarises, as one text of length-prefixed pieces ("5:heads...");
// only ever compared with the previous one.
// `expected_size`, the size of the last one, saves growing the text piece by piece.
std::string surface_fingerprint(const SurfaceInputs& in, std::string_view doc_heads,
                                size_t expected_size = 1024);

// Republishes when the fingerprint changed (or nothing was published yet). Returns the error text
// ("Database search index refresh failed: ...") when publishing failed; the old index and
// fingerprint then stay, so the next frame tries again.
std::optional<std::string> refresh_search(SearchState& state, const SurfaceInputs& in,
                                          std::string_view doc_heads);

}  // namespace db_client
