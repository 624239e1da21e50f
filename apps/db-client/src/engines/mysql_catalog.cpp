#include "engines/mysql_catalog.h"

#include <mysql.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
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

// The per-table parts are read in one query per kind across the whole database and grouped here
// by exact table name; this keeps the read linear in the number of tables (one information_schema
// join per table was seconds for a thousand tables). Within a table the rows keep the server's
// order, which is what the per-table queries would have returned. Each query names the database
// as a constant condition, which lets the server look in that one database only, and asks only
// for what the catalog shows: tables, columns and indexes come from the table definitions alone.
constexpr std::string_view kTablesSql =
    "SELECT table_name, table_type FROM information_schema.tables "
    "WHERE table_schema = DATABASE() ORDER BY table_name";
constexpr std::string_view kColumnsSql =
    "SELECT table_name, column_name, column_type, is_nullable, column_key, "
    "column_default "
    "FROM information_schema.columns WHERE table_schema = DATABASE() "
    "ORDER BY table_name, ordinal_position";
constexpr std::string_view kIndexesSql =
    "SELECT table_name, index_name, non_unique, column_name "
    "FROM information_schema.statistics WHERE table_schema = DATABASE() "
    "ORDER BY table_name, index_name, seq_in_index";
// Foreign keys through information_schema make the server open every table of the database in
// full, a cost that grows with the number of tables and, once they outnumber its table caches,
// dominates the whole read. InnoDB, the one engine that keeps foreign keys, lists them all in its
// own dictionary tables, which are read without opening any table; they need the PROCESS
// privilege, and name tables in the server's file-name encoding, which equals the name only when
// it holds no "@". When the dictionary cannot be read or a name would need decoding, the keys come
// from information_schema after all.
constexpr std::string_view kForeignKeysSql =
    "SELECT table_name, column_name, referenced_table_name, "
    "referenced_column_name "
    "FROM information_schema.key_column_usage WHERE table_schema = DATABASE() "
    "AND referenced_table_name IS NOT NULL";
// `pattern` matches the names in one database (a LIKE pattern of its plain name).
std::string innodb_keys_sql(const std::string &pattern) {
  return "SELECT id, for_name, ref_name FROM information_schema.innodb_sys_foreign "
         "WHERE for_name LIKE '" +
         pattern + "/%' ORDER BY id";
}
std::string innodb_key_columns_sql(const std::string &pattern) {
  return "SELECT id, for_col_name, ref_col_name FROM information_schema.innodb_sys_foreign_cols "
         "WHERE id LIKE '" +
         pattern + "/%' ORDER BY id, pos";
}

// Letters, digits and "_" are the only characters the file-name encoding keeps as they are.
bool plain_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  });
}

// The dictionary's "database/table", split; nullopt when a part is encoded (holds "@").
std::optional<std::pair<std::string_view, std::string_view>> split_dictionary_name(
    std::string_view full) {
  const size_t slash = full.find('/');
  if (slash == std::string_view::npos || full.find('@') != std::string_view::npos)
    return std::nullopt;
  return std::pair{full.substr(0, slash), full.substr(slash + 1)};
}

class StructureReader {
 public:
  explicit StructureReader(MYSQL *conn) : m_conn(conn) {}

  // The schema with its tables' structure; every count absent.
  Result<CatalogSchema> read(const std::function<bool()> &stopped) {
    DBC_TRY(read_current_database());
    DBC_TRY(list_tables());
    if (m_schema.tables.empty()) return std::move(m_schema);
    if (stopped()) return fail(kStoppedText);
    DBC_TRY(read_columns());
    if (stopped()) return fail(kStoppedText);
    if (!read_innodb_foreign_keys()) DBC_TRY(read_foreign_keys());
    if (stopped()) return fail(kStoppedText);
    DBC_TRY(read_indexes());
    return std::move(m_schema);
  }

 private:
  CatalogTable *find(const Cell &name) { return find(std::string_view(text_of(name))); }
  CatalogTable *find(std::string_view name) {
    auto it = m_by_name.find(std::string(name));
    return it == m_by_name.end() ? nullptr : &m_schema.tables[it->second];
  }

  Result<void> read_current_database() {
    auto rows = DBC_TRY(query_rows(m_conn, "SELECT DATABASE(), @@lower_case_table_names"));
    m_schema.name = "mysql";
    if (!rows.empty() && !rows.front().empty() && rows.front()[0]) {
      m_schema.name = *rows.front()[0];
      m_has_database = true;
    }
    m_exact_case = !rows.empty() && rows.front().size() > 1 && text_of(rows.front()[1]) == "0";
    return {};
  }

  Result<void> list_tables() {
    auto rows = DBC_TRY(query_rows(m_conn, kTablesSql));
    m_schema.tables.reserve(rows.size());
    for (const auto &row : rows) {
      CatalogTable &table = m_schema.tables.emplace_back();
      table.name = text_of(row[0]);
      table.is_view = text_of(row[1]) == "VIEW";
      m_by_name.emplace(table.name, m_schema.tables.size() - 1);
    }
    return {};
  }

  Result<void> read_columns() {
    auto rows = DBC_TRY(query_rows(m_conn, kColumnsSql));
    for (const auto &row : rows) {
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
    return {};
  }

  Result<void> read_foreign_keys() {
    auto rows = DBC_TRY(query_rows(m_conn, kForeignKeysSql));
    for (const auto &row : rows)
      if (CatalogTable *table = find(row[0]))
        table->foreign_keys.push_back({text_of(row[1]), text_of(row[2]), text_of(row[3])});
    return {};
  }

  // False, with nothing changed, when the keys have to come from information_schema instead.
  bool read_innodb_foreign_keys() {
    // Names equal their stored form only with case kept and no character encoded.
    if (!m_has_database || !m_exact_case || !plain_name(m_schema.name)) return false;
    // The database name is plain, so it needs no quoting; "_" is a pattern character to escape.
    std::string pattern;
    for (char c : m_schema.name) pattern += c == '_' ? std::string("\\_") : std::string(1, c);
    auto keys = query_rows(m_conn, innodb_keys_sql(pattern));
    if (!keys) return false;
    auto columns = query_rows(m_conn, innodb_key_columns_sql(pattern));
    if (!columns) return false;
    // Each key's table and referenced table, by key id.
    std::unordered_map<std::string, std::pair<CatalogTable *, std::string>> by_id;
    for (const auto &row : *keys) {
      auto child = split_dictionary_name(text_of(row[1]));
      auto parent = split_dictionary_name(text_of(row[2]));
      if (!child || !parent) return false;
      // The pattern ignores case; another database differing only in case is not ours.
      if (child->first != m_schema.name) continue;
      if (CatalogTable *table = find(child->second))
        by_id.emplace(text_of(row[0]), std::pair{table, std::string(parent->second)});
    }
    for (const auto &row : *columns) {
      auto it = by_id.find(text_of(row[0]));
      if (it == by_id.end()) continue;
      it->second.first->foreign_keys.push_back(
          {text_of(row[1]), it->second.second, text_of(row[2])});
    }
    return true;
  }

  Result<void> read_indexes() {
    auto rows = DBC_TRY(query_rows(m_conn, kIndexesSql));
    for (const auto &row : rows) {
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
    return {};
  }

  MYSQL *m_conn;
  CatalogSchema m_schema;
  bool m_has_database = false;
  bool m_exact_case = false;  // lower_case_table_names is 0: names are stored as written
  std::unordered_map<std::string, size_t> m_by_name;
};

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
  auto schema = DBC_TRY(
      StructureReader(conn).read([&] { return options.stop && options.stop->requested(); }));
  if (options.stop && options.stop->requested()) return fail(kStoppedText);
  count_mysql_tables(conn, schema.tables, clock);
  return Catalog{std::move(schema)};
}

}  // namespace db_client
