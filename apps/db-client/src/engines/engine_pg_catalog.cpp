/*
 * Builds the PostgreSQL catalog tree from five bulk queries. The table list creates the schemas
 * and tables first. A TableIndex keyed by schema and table name then maps every later row back to
 * its CatalogTable by pointer. Primary-key names are gathered before the columns so each column
 * can be flagged as it is appended; foreign keys and indexes attach afterwards, and the exact
 * counts run last on the shared clock. Both the index and the count jobs hold pointers into the
 * catalog's vectors, so no schema or table may be added once they exist.
 */
#include "engines/engine_pg_catalog.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engines/pg_catalog_counts.h"
#include "engines/pg_libpq.h"

namespace db_client {
namespace {

// Sorting by schema first is what lets list_tables open a new schema whenever the name changes.
constexpr const char* kTablesSql =
    "SELECT table_schema, table_name, table_type FROM "
    "information_schema.tables "
    "WHERE table_schema NOT IN ('pg_catalog', 'information_schema') "
    "ORDER BY table_schema, table_name";

// From the system catalogs: the information_schema form (table_constraints joined to
// key_column_usage) took 18 s for 1,000 tables. Tables the table list did not show are skipped
// when the rows are grouped.
constexpr const char* kPrimaryKeysSql =
    "SELECT n.nspname, c.relname, a.attname "
    "FROM pg_constraint con "
    "JOIN pg_class c ON c.oid = con.conrelid "
    "JOIN pg_namespace n ON n.oid = c.relnamespace "
    "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = ANY(con.conkey) "
    "WHERE con.contype = 'p' AND n.nspname NOT IN ('pg_catalog', 'information_schema')";

// Ordered by ordinal_position, so add_columns appends each table's columns in their defined order.
constexpr const char* kColumnsSql =
    "SELECT table_schema, table_name, column_name, data_type, is_nullable, "
    "column_default "
    "FROM information_schema.columns "
    "WHERE table_schema NOT IN ('pg_catalog', 'information_schema') "
    "ORDER BY table_schema, table_name, ordinal_position";

// Referencing and referenced columns paired by their position in the key, so
// a composite key gives one entry per column, and same-named constraints on
// different tables never mix.
constexpr const char* kForeignKeysSql =
    "SELECT n.nspname, c.relname, a.attname, fc.relname, fa.attname "
    "FROM pg_constraint con "
    "JOIN pg_class c ON c.oid = con.conrelid "
    "JOIN pg_namespace n ON n.oid = c.relnamespace "
    "JOIN pg_class fc ON fc.oid = con.confrelid "
    "CROSS JOIN LATERAL unnest(con.conkey, con.confkey) WITH ORDINALITY AS "
    "k(attnum, fattnum, pos) "
    "JOIN pg_attribute a ON a.attrelid = con.conrelid AND a.attnum = k.attnum "
    "JOIN pg_attribute fa ON fa.attrelid = con.confrelid AND fa.attnum = "
    "k.fattnum "
    "WHERE con.contype = 'f' AND n.nspname NOT IN ('pg_catalog', "
    "'information_schema') "
    "ORDER BY n.nspname, c.relname, con.conname, k.pos";

// array_position sorts each index's rows by the column's place in indkey, and add_indexes appends
// the columns in exactly that order.
constexpr const char* kIndexesSql =
    "SELECT n.nspname, t.relname, i.relname, ix.indisunique, a.attname "
    "FROM pg_class t JOIN pg_namespace n ON n.oid = t.relnamespace "
    "JOIN pg_index ix ON t.oid = ix.indrelid JOIN pg_class i ON i.oid = "
    "ix.indexrelid "
    "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = ANY(ix.indkey) "
    "WHERE n.nspname NOT IN ('pg_catalog', 'information_schema', 'pg_toast') "
    "ORDER BY n.nspname, t.relname, i.relname, array_position(ix.indkey, "
    "a.attnum)";

// Double quotes around a name, with every double quote inside doubled.
std::string quote_ident(std::string_view name) {
  // Example: a"b becomes "a""b", which a server reads back as the single name a"b.
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

// Bulk rows carry the schema in column 0 and the table in column 1; this map resolves them to
// catalog entries without scanning the catalog.
class TableIndex {
 public:
  void add(std::string_view schema, std::string_view table, CatalogTable* entry) {
    // emplace keeps the first entry when the same schema and table pair is added twice.
    m_tables.emplace(key(schema, table), entry);
  }
  // The table a bulk row belongs to; nullptr for one the table list did not
  // show.
  CatalogTable* find(const PGresult* res, int row) const {
    auto it = m_tables.find(key(pg_text(res, row, 0), pg_text(res, row, 1)));
    return it == m_tables.end() ? nullptr : it->second;
  }

 private:
  static std::string key(std::string_view schema, std::string_view table) {
    std::string k(schema);
    // The NUL separator keeps ("a.b", "c") and ("a", "b.c") as distinct keys, which a dot could
    // not.
    k.push_back('\0');
    k += table;
    return k;
  }
  std::unordered_map<std::string, CatalogTable*> m_tables;
};

using KeyColumns = std::unordered_map<const CatalogTable*, std::vector<std::string>>;

// The next bulk query, unless a stop came first: a stop between them drops the half-read
// structure, and the caller keeps what it showed before.
Result<PgResultPtr> query_unless_stopped(PGconn* conn, const char* sql,
                                         const CatalogReadOptions& options) {
  // The stop is checked only between queries; a query that is already running completes first.
  if (options.stop && options.stop->requested()) return fail(kStoppedText);
  return pg_exec(conn, sql);
}

// Schemas arrive in name order, so a new name always starts a new schema.
Catalog list_tables(const PGresult* list) {
  Catalog catalog;
  for (int r = 0; r < PQntuples(list); ++r) {
    const auto schema = pg_text(list, r, 0);
    if (catalog.empty() || catalog.back().name != schema)
      catalog.push_back(CatalogSchema{std::string(schema), {}});
    CatalogTable table;
    table.name = std::string(pg_text(list, r, 1));
    // Only the information_schema type "VIEW" counts as a view; every other table type is treated
    // as a table.
    table.is_view = pg_text(list, r, 2) == "VIEW";
    catalog.back().tables.push_back(std::move(table));
  }
  return catalog;
}

KeyColumns primary_key_columns(const PGresult* res, const TableIndex& index) {
  KeyColumns key_columns;
  for (int r = 0; r < PQntuples(res); ++r)
    if (auto* table = index.find(res, r)) key_columns[table].emplace_back(pg_text(res, r, 2));
  return key_columns;
}

void add_columns(const PGresult* res, const TableIndex& index, const KeyColumns& key_columns) {
  for (int r = 0; r < PQntuples(res); ++r) {
    // Rows for tables the list did not show are skipped, such as those created after the table
    // query ran.
    auto* table = index.find(res, r);
    if (!table) continue;
    ColumnInfo column;
    column.name = std::string(pg_text(res, r, 2));
    column.data_type = std::string(pg_text(res, r, 3));
    column.kind = classify_type(column.data_type);
    // information_schema reports nullability as the text "YES" or "NO".
    column.not_null = pg_text(res, r, 4) == "NO";
    // A NULL default leaves default_value unset, keeping it distinct from an empty-text default.
    if (!PQgetisnull(res, r, 5)) column.default_value = std::string(pg_text(res, r, 5));
    // A table with no primary key has no entry here, so its columns keep the flag as constructed.
    if (auto it = key_columns.find(table); it != key_columns.end())
      column.primary_key = std::ranges::find(it->second, column.name) != it->second.end();
    table->columns.push_back(std::move(column));
  }
}

void add_foreign_keys(const PGresult* res, const TableIndex& index) {
  for (int r = 0; r < PQntuples(res); ++r)
    if (auto* table = index.find(res, r))
      table->foreign_keys.push_back(ForeignKeyInfo{std::string(pg_text(res, r, 2)),
                                                   std::string(pg_text(res, r, 3)),
                                                   std::string(pg_text(res, r, 4))});
}

// One row per indexed column, in the index's column order.
void add_indexes(const PGresult* res, const TableIndex& index) {
  for (int r = 0; r < PQntuples(res); ++r) {
    auto* table = index.find(res, r);
    if (!table) continue;
    const auto name = pg_text(res, r, 2);
    std::string column(pg_text(res, r, 4));
    // The ORDER BY keeps each index's rows adjacent, so the first row creates the entry and later
    // rows append columns to it.
    auto it = std::ranges::find(table->indexes, name, &IndexInfo::name);
    if (it != table->indexes.end()) {
      it->columns.push_back(std::move(column));
    } else {
      table->indexes.push_back(
          IndexInfo{std::string(name), pg_text(res, r, 3) == "t", {std::move(column)}});
    }
  }
}

// Views get no count job. Both names are quoted, so mixed-case or unusual names still resolve in
// the COUNT query.
std::vector<PgCountJob> count_jobs(Catalog& catalog) {
  std::vector<PgCountJob> counts;
  for (auto& schema : catalog)
    for (auto& table : schema.tables)
      if (!table.is_view)
        counts.push_back(
            PgCountJob{&table, quote_ident(schema.name) + "." + quote_ident(table.name)});
  return counts;
}

}  // namespace

Result<Catalog> read_pg_catalog(PGconn* conn, const CatalogReadOptions& options) {
  // The clock starts before the first query, so the time the structure queries take comes out of
  // the counting budget.
  const CountClock clock(options);  // the budget covers the whole read
  // The table list bypasses the stop check, so a read always issues at least this first query.
  Catalog catalog = list_tables(DBC_TRY(pg_exec(conn, kTablesSql)).get());
  TableIndex index;
  for (auto& schema : catalog)
    for (auto& table : schema.tables) index.add(schema.name, table.name, &table);
  // Primary keys must be read before the columns, because add_columns sets each column's flag as
  // it appends the column.
  const KeyColumns key_columns = primary_key_columns(
      DBC_TRY(query_unless_stopped(conn, kPrimaryKeysSql, options)).get(), index);
  add_columns(DBC_TRY(query_unless_stopped(conn, kColumnsSql, options)).get(), index, key_columns);
  add_foreign_keys(DBC_TRY(query_unless_stopped(conn, kForeignKeysSql, options)).get(), index);
  add_indexes(DBC_TRY(query_unless_stopped(conn, kIndexesSql, options)).get(), index);
  std::vector<PgCountJob> counts = count_jobs(catalog);
  // The count jobs point into catalog, so it must stay in place until counting finishes.
  count_pg_tables(conn, counts, clock);
  return catalog;
}

}  // namespace db_client
