#pragma once
#include <string>
#include <string_view>

namespace vorn_actions {

// "AddConnection" -> "Add connection", "export_csv" -> "Export csv",
// "RunSQL" -> "Run SQL": words split at case changes and separators, the first
// capitalised, the rest lower-cased except all-capital acronyms.
std::string humanize_identifier(std::string_view identifier);

}  // namespace vorn_actions
