/*
 * Builds the string identifiers the views use. Element identifiers glue prefix constants to a UUID
 * or to schema and table names. Resource identifiers are either "connection:" or "saved-query:"
 * followed by the UUID text, or a namespace word followed by its parts, each after a "/". Every
 * function returns a fresh string, and none of them escapes its inputs.
 */
#include "views/element_ids.h"
#include "views/resource_ids.h"

namespace db_client {

namespace element_id {

std::string connection(const Uuid& id) { return std::string(CONNECTION_PREFIX) + id.to_string(); }

std::string connection_remove(const Uuid& id) {
  return std::string(CONNECTION_REMOVE_PREFIX) + id.to_string();
}

std::string schema(std::string_view name) { return std::string(SCHEMA_PREFIX) + std::string(name); }

// Example: the schema "public" and the table "users" become TABLE_PREFIX + "public" +
// TABLE_SEPARATOR + "users".
std::string table(std::string_view schema, std::string_view table) {
  std::string id(TABLE_PREFIX);
  id += schema;
  id += TABLE_SEPARATOR;
  id += table;
  return id;
}

}  // namespace element_id

namespace resource_id {

std::string connection(const Uuid& id) { return "connection:" + id.to_string(); }

std::string saved_query(const Uuid& id) { return "saved-query:" + id.to_string(); }

// The reserved size is exact: the namespace, plus one slash and the part's length for each part.
// Example: "schema" with {"c1", "public"} reserves 6 + 3 + 7 = 16 and yields "schema/c1/public".
// With no parts, the result is just the namespace.
std::string join(std::string_view ns, std::initializer_list<std::string_view> parts) {
  // One allocation: a large catalog publishes one identifier per column.
  size_t size = ns.size();
  for (std::string_view part : parts) size += 1 + part.size();
  std::string id;
  id.reserve(size);
  id += ns;
  for (std::string_view part : parts) {
    id += '/';
    id += part;
  }
  return id;
}

std::string database(std::string_view conn, std::string_view title) {
  return join("database", {conn, title});
}

std::string schema(std::string_view conn, std::string_view schema) {
  return join("schema", {conn, schema});
}

std::string relation(std::string_view conn, std::string_view schema, std::string_view table) {
  return join("relation", {conn, schema, table});
}

std::string column(std::string_view conn, std::string_view schema, std::string_view table,
                   std::string_view column) {
  return join("column", {conn, schema, table, column});
}

// The generation is written in decimal, so each result of a connection gets its own identifier.
std::string query_result(std::string_view conn, uint64_t generation) {
  return join("query-result", {conn, std::to_string(generation)});
}

// A single part gives "transaction/<conn>".
std::string transaction(std::string_view conn) { return join("transaction", {conn}); }

std::string query_history(std::string_view conn) { return join("query-history", {conn}); }

std::string query_history_entry(std::string_view conn, uint64_t generation) {
  return join("query-history-entry", {conn, std::to_string(generation)});
}

}  // namespace resource_id

}  // namespace db_client
