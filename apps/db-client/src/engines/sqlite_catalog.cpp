#include "engines/sqlite_catalog.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "engines/sqlite_stmt.h"

namespace db_client {
namespace {

using sqlite::column_opt_text;
using sqlite::column_raw;
using sqlite::column_text;
using sqlite::each_row;
using sqlite::prepare;

// Tables first, then views, each in name order ("table" sorts before "view"). Only SQLite's own
// objects start with "sqlite_"; GLOB, because LIKE's "_" would also hide a table named "sqlitex".
constexpr std::string_view kObjectsSql =
    "SELECT name, type FROM sqlite_master WHERE type IN ('table','view') "
    "AND name NOT GLOB 'sqlite_*' ORDER BY type, name";

// The per-table pragmas joined to the schema table: one statement per kind for the whole file.
// A pragma's argument comes from the schema row, so SQLite runs it as the inner loop and its rows
// come grouped by table in the pragma's own order, which the grouping below keeps.
constexpr std::string_view kColumnsSql =
    "SELECT m.name, p.name, p.type, p.\"notnull\", p.dflt_value, p.pk "
    "FROM sqlite_master AS m, pragma_table_info(m.name, 'main') AS p "
    "WHERE m.type = 'table' AND m.name NOT GLOB 'sqlite_*'";
// Each pragma call costs a statement of its own inside SQLite, so tables that cannot have what it
// lists are left out first: a foreign key is always written with the keyword REFERENCES, which
// the table's stored CREATE text then holds in some case (lowered first: a session may make LIKE
// case-sensitive), and every index created by a statement has its own schema row naming its table.
constexpr std::string_view kForeignKeysSql =
    "SELECT m.name, f.seq, f.\"table\", f.\"from\", f.\"to\" "
    "FROM sqlite_master AS m, pragma_foreign_key_list(m.name, 'main') AS f "
    "WHERE m.type = 'table' AND m.name NOT GLOB 'sqlite_*' "
    "AND instr(lower(m.sql), 'references') > 0";
// SQLite's own indexes for PRIMARY KEY and UNIQUE constraints are left out before their columns
// are looked up (GLOB: case-sensitive, and "_" is no wildcard).
constexpr std::string_view kIndexesSql =
    "SELECT m.name, l.name, l.\"unique\", i.name "
    "FROM sqlite_master AS m, pragma_index_list(m.name, 'main') AS l, "
    "pragma_index_info(l.name, 'main') AS i "
    "WHERE m.type = 'table' AND m.name NOT GLOB 'sqlite_*' "
    "AND lower(m.name) IN (SELECT lower(tbl_name) FROM sqlite_master "
    "WHERE type = 'index' AND name NOT GLOB 'sqlite_autoindex*') "
    "AND l.name NOT GLOB 'sqlite_autoindex*'";
// One object's columns: views, whose columns only exist once their query compiles, and the
// parents of foreign keys that name no parent column.
constexpr std::string_view kObjectColumnsSql =
    "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1, 'main')";

ColumnInfo column_at(sqlite3_stmt* s, int first) {
  ColumnInfo col;
  col.name = column_text(s, first);
  col.data_type = column_text(s, first + 1);
  col.kind = classify_type(col.data_type);
  col.not_null = sqlite3_column_int64(s, first + 2) != 0;
  col.default_value = column_opt_text(s, first + 3);
  col.primary_key = sqlite3_column_int64(s, first + 4) != 0;
  return col;
}

// A foreign key whose parent column SQLite reports as NULL: it refers to the parent's primary
// key, so it is resolved once every table is known.
struct PendingKey {
  size_t table;
  size_t key;
  int seq;  // position among the foreign key's columns
};

class StructureReader {
 public:
  explicit StructureReader(sqlite3* db) : m_db(db) {}

  Result<SqliteStructure> read() {
    DBC_TRY(list_objects());
    DBC_TRY(read_table_columns());
    DBC_TRY(read_view_columns());
    DBC_TRY(read_foreign_keys());
    DBC_TRY(read_indexes());
    DBC_TRY(resolve_parent_keys());
    return std::move(m_out);
  }

 private:
  CatalogTable* table_named(sqlite3_stmt* s) {
    auto it = m_by_name.find(column_raw(s, 0));
    return it == m_by_name.end() ? nullptr : &m_out.schema.tables[it->second];
  }

  Result<void> run(std::string_view sql, auto&& on_row) {
    auto stmt = DBC_TRY(prepare(m_db, sql));
    return each_row(m_db, stmt.get(), on_row);
  }

  Result<void> list_objects() {
    m_out.schema.name = "main";
    return run(kObjectsSql, [&](sqlite3_stmt* s) {
      m_out.raw_names.push_back(column_raw(s, 0));
      m_by_name.emplace(m_out.raw_names.back(), m_out.schema.tables.size());
      CatalogTable& table = m_out.schema.tables.emplace_back();
      table.name = column_text(s, 0);
      table.is_view = column_text(s, 1) == "view";
    });
  }

  Result<void> read_table_columns() {
    return run(kColumnsSql, [&](sqlite3_stmt* s) {
      if (CatalogTable* table = table_named(s)) table->columns.push_back(column_at(s, 1));
    });
  }

  // SQLite keeps a view whose tables were dropped; it is listed without columns so that one such
  // view does not hide the whole catalog.
  Result<void> read_view_columns() {
    auto stmt = DBC_TRY(prepare(m_db, kObjectColumnsSql));
    for (size_t t = 0; t < m_out.schema.tables.size(); ++t) {
      CatalogTable& view = m_out.schema.tables[t];
      if (!view.is_view) continue;
      DBC_TRY(sqlite::bind_text(m_db, stmt.get(), 1, m_out.raw_names[t]));
      auto read = each_row(m_db, stmt.get(),
                           [&](sqlite3_stmt* s) { view.columns.push_back(column_at(s, 0)); });
      if (!read) view.columns.clear();
    }
    return {};
  }

  Result<void> read_foreign_keys() {
    return run(kForeignKeysSql, [&](sqlite3_stmt* s) {
      CatalogTable* table = table_named(s);
      if (table == nullptr) return;
      ForeignKeyInfo& fk = table->foreign_keys.emplace_back();
      fk.ref_table = column_text(s, 2);
      fk.column = column_text(s, 3);
      if (sqlite3_column_type(s, 4) != SQLITE_NULL) {
        fk.ref_column = column_text(s, 4);
      } else {
        const auto index = static_cast<size_t>(table - m_out.schema.tables.data());
        m_pending.push_back({index, table->foreign_keys.size() - 1, sqlite3_column_int(s, 1)});
      }
    });
  }

  // An index entry on an expression has no column name and is left out of the column list.
  Result<void> read_indexes() {
    return run(kIndexesSql, [&](sqlite3_stmt* s) {
      CatalogTable* table = table_named(s);
      if (table == nullptr) return;
      std::string name = column_text(s, 1);
      if (table->indexes.empty() || table->indexes.back().name != name) {
        IndexInfo& index = table->indexes.emplace_back();
        index.name = std::move(name);
        index.unique = sqlite3_column_int64(s, 2) != 0;
      }
      if (sqlite3_column_type(s, 3) != SQLITE_NULL)
        table->indexes.back().columns.push_back(column_text(s, 3));
    });
  }

  // The parent is looked up as SQLite would (names are case-insensitive there), once per parent;
  // a parent without a declared primary key leaves the column empty.
  Result<void> resolve_parent_keys() {
    if (m_pending.empty()) return {};
    auto stmt = DBC_TRY(prepare(m_db, kObjectColumnsSql));
    std::map<std::string, std::vector<std::pair<int64_t, std::string>>> parents;
    for (const PendingKey& pending : m_pending) {
      ForeignKeyInfo& fk = m_out.schema.tables[pending.table].foreign_keys[pending.key];
      auto [it, fresh] = parents.try_emplace(fk.ref_table);
      if (fresh) {
        DBC_TRY(sqlite::bind_text(m_db, stmt.get(), 1, fk.ref_table));
        DBC_TRY(each_row(m_db, stmt.get(), [&](sqlite3_stmt* s) {
          if (const int64_t pos = sqlite3_column_int64(s, 4); pos > 0)
            it->second.emplace_back(pos, column_text(s, 0));
        }));
        std::sort(it->second.begin(), it->second.end());
      }
      const auto pos = static_cast<size_t>(pending.seq);
      if (pos < it->second.size()) fk.ref_column = it->second[pos].second;
    }
    return {};
  }

  sqlite3* m_db;
  SqliteStructure m_out;
  std::unordered_map<std::string, size_t> m_by_name;  // raw name -> index in the schema
  std::vector<PendingKey> m_pending;
};

}  // namespace

Result<SqliteStructure> read_sqlite_structure(sqlite3* db) { return StructureReader(db).read(); }

SqliteReadScope::SqliteReadScope(sqlite3* db) : m_db(db) {
  m_open =
      sqlite3_exec(m_db, "SAVEPOINT vorn_catalog_read", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Only read, so releasing is all it takes; should the transaction already be gone (SQLite ends
// one by itself on some errors), there is nothing to release.
SqliteReadScope::~SqliteReadScope() {
  if (m_open) sqlite3_exec(m_db, "RELEASE vorn_catalog_read", nullptr, nullptr, nullptr);
}

}  // namespace db_client
