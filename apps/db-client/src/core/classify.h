#pragma once
// Decides whether SQL typed in the editor may run at once or must be confirmed first. The rule is
// coarse and errs towards asking.
#include <array>
#include <string_view>

namespace db_client {

// Words that change data or schema; "WITH" counts only as the first word.
inline constexpr std::array<std::string_view, 11> CONFIRM_KEYWORDS = {
    "ALTER",    "CREATE", "DELETE", "DROP",  "INSERT", "REPLACE",
    "TRUNCATE", "UPDATE", "MERGE",  "GRANT", "REVOKE"};

// True when the text needs confirmation: not exactly one statement, starting with WITH, or
// mentioning a keyword outside quotes and comments.
bool classify_statement(std::string_view text);

}  // namespace db_client
