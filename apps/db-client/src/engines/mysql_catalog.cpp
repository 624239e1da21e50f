#include "engines/mysql_catalog.h"

#include <mysql.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "engines/mysql_catalog_counts.h"

namespace db_client {

namespace {

struct ResultFree {
  void operator()(MYSQL_RES *res) const { mysql_free_result(res); }
};
using ResultPtr = std::unique_ptr<MYSQL_RES, ResultFree>;

// One buffered row set; `rows` hold the raw values, nullopt for SQL NULL.
using Cell = std::optional<std::string>;
using Rows = std::vector<std::vector<Cell>>;

Result<Rows> query_rows(MYSQL *conn, std::string_view sql) {
  if (mysql_real_query(conn, sql.data(), sql.size()) != 0) return fail(mysql_error(conn));
  ResultPtr res(mysql_store_result(conn));
  if (!res) {
    if (mysql_errno(conn) != 0) return fail(mysql_error(conn));
    return Rows{};
  }
  unsigned int width = mysql_num_fields(res.get());
  Rows rows;
  rows.reserve(mysql_num_rows(res.get()));
  while (MYSQL_ROW row = mysql_fetch_row(res.get())) {
    unsigned long *lengths = mysql_fetch_lengths(res.get());
    std::vector<Cell> &out = rows.emplace_back();
    out.reserve(width);
    for (unsigned int i = 0; i < width; ++i) {
      if (row[i] == nullptr) {
        out.emplace_back(std::nullopt);
      } else {
        out.emplace_back(std::string(row[i], lengths[i]));
      }
    }
  }
  return rows;
}

const std::string &text_of(const Cell &cell) {
  static const std::string empty;
  return cell ? *cell : empty;
}

// The per-table parts are read in one query per kind across the whole
// database and grouped here by exact table name; this keeps the read linear
// in the number of tables (one information_schema join per table was
// seconds for a thousand tables). Within a table the rows keep the server's
// order, which is what the per-table queries would have returned.
constexpr std::string_view kColumnsSql =
    "SELECT table_name, column_name, column_type, is_nullable, column_key, "
    "column_default "
    "FROM information_schema.columns WHERE table_schema = DATABASE() "
    "ORDER BY table_name, ordinal_position";
constexpr std::string_view kForeignKeysSql =
    "SELECT table_name, column_name, referenced_table_name, "
    "referenced_column_name "
    "FROM information_schema.key_column_usage WHERE table_schema = DATABASE() "
    "AND referenced_table_name IS NOT NULL";
constexpr std::string_view kIndexesSql =
    "SELECT table_name, index_name, non_unique, column_name "
    "FROM information_schema.statistics WHERE table_schema = DATABASE() "
    "ORDER BY table_name, index_name, seq_in_index";

}  // namespace

std::string quote_mysql_identifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out.push_back('`');
  for (char c : name) {
    if (c == '`') out.push_back('`');
    out.push_back(c);
  }
  out.push_back('`');
  return out;
}

Result<Catalog> read_mysql_catalog(MYSQL *conn, const CatalogReadOptions &options) {
  const CountClock clock(options);  // the budget covers the whole read
  // A stop between the bulk queries drops the half-read structure; the caller keeps what it
  // showed before.
  auto stopped = [&] { return options.stop && options.stop->requested(); };
  auto current = query_rows(conn, "SELECT DATABASE()");
  if (!current) return fail(current.error());
  CatalogSchema schema;
  schema.name = "mysql";
  if (!current->empty() && !current->front().empty() && current->front()[0]) {
    schema.name = *current->front()[0];
  }

  auto tables = query_rows(conn,
                           "SELECT table_name, table_type FROM information_schema.tables "
                           "WHERE table_schema = DATABASE() ORDER BY table_name");
  if (!tables) return fail(tables.error());
  if (tables->empty()) return Catalog{std::move(schema)};

  std::unordered_map<std::string, size_t> by_name;
  schema.tables.reserve(tables->size());
  for (const auto &row : *tables) {
    CatalogTable &table = schema.tables.emplace_back();
    table.name = text_of(row[0]);
    table.is_view = text_of(row[1]) == "VIEW";
    by_name.emplace(table.name, schema.tables.size() - 1);
  }
  auto find = [&](const Cell &name) -> CatalogTable * {
    auto it = by_name.find(text_of(name));
    return it == by_name.end() ? nullptr : &schema.tables[it->second];
  };

  if (stopped()) return fail(kStoppedText);
  auto columns = query_rows(conn, kColumnsSql);
  if (!columns) return fail(columns.error());
  for (const auto &row : *columns) {
    CatalogTable *table = find(row[0]);
    if (table == nullptr) continue;
    ColumnInfo &col = table->columns.emplace_back();
    col.name = text_of(row[1]);
    col.data_type = text_of(row[2]);
    col.kind = classify_type(col.data_type);
    col.not_null = text_of(row[3]) == "NO";
    col.primary_key = text_of(row[4]) == "PRI";
    col.default_value = row[5];
  }

  if (stopped()) return fail(kStoppedText);
  auto foreign_keys = query_rows(conn, kForeignKeysSql);
  if (!foreign_keys) return fail(foreign_keys.error());
  for (const auto &row : *foreign_keys) {
    if (CatalogTable *table = find(row[0])) {
      table->foreign_keys.push_back({text_of(row[1]), text_of(row[2]), text_of(row[3])});
    }
  }

  if (stopped()) return fail(kStoppedText);
  auto indexes = query_rows(conn, kIndexesSql);
  if (!indexes) return fail(indexes.error());
  for (const auto &row : *indexes) {
    CatalogTable *table = find(row[0]);
    if (table == nullptr) continue;
    const std::string &name = text_of(row[1]);
    IndexInfo *index = nullptr;
    for (IndexInfo &existing : table->indexes) {
      if (existing.name == name) index = &existing;
    }
    if (index == nullptr) {
      index = &table->indexes.emplace_back();
      index->name = name;
      index->unique = text_of(row[2]) == "0";
    }
    index->columns.push_back(text_of(row[3]));
  }

  if (stopped()) return fail(kStoppedText);
  count_mysql_tables(conn, schema.tables, clock);
  return Catalog{std::move(schema)};
}

}  // namespace db_client
