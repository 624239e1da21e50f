#pragma once
// Identifiers of published resources. Connections and saved queries are named by their UUID;
// everything else is a namespace word and its parts joined with "/", the parts inserted as they
// are (a schema named "a/b" stays "a/b").
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/model.h"

namespace db_client::resource_id {

std::string connection(const Uuid& id);
std::string saved_query(const Uuid& id);
std::string join(std::string_view ns, std::initializer_list<std::string_view> parts);

// "conn" is the active connection's UUID text.
std::string database(std::string_view conn, std::string_view title);
std::string schema(std::string_view conn, std::string_view schema);
std::string relation(std::string_view conn, std::string_view schema, std::string_view table);
std::string column(std::string_view conn, std::string_view schema, std::string_view table,
                   std::string_view column);
std::string query_result(std::string_view conn, uint64_t generation);
std::string transaction(std::string_view conn);
std::string query_history(std::string_view conn);
std::string query_history_entry(std::string_view conn, uint64_t generation);

}  // namespace db_client::resource_id
