#pragma once
// The two closed action vocabularies and their JSON payloads: DbAction changes the
// persistent document, DbClientOperation asks the running session to do something.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "core/model.h"
#include "core/result.h"
#include "document/action_fields.h"
#include "vorn_actions/encoded_action.h"

namespace db_client {

inline constexpr std::string_view DB_ACTION_TYPE = "db_client.action";
inline constexpr std::string_view DB_OPERATION_TYPE = "db_client.operation";

// Every variant names itself (NAME) and lists its fields once (fields()); encoding, decoding and
// the field rules follow from that list, so adding a field is one line beside its member.
struct DbAction {
  struct AddConnection {
    std::string id;
    std::string name;
    std::string engine;
    std::string host;
    uint32_t port = 0;
    std::string database;
    std::string user;
    std::string file_path;
    static constexpr std::string_view NAME = "AddConnection";
    static constexpr auto fields() {
      using V = AddConnection;
      return std::tuple{field("id", &V::id),         field("name", &V::name),
                        field("engine", &V::engine), field("host", &V::host),
                        field("port", &V::port),     field("database", &V::database),
                        field("user", &V::user),     field("file_path", &V::file_path)};
    }
    friend bool operator==(const AddConnection&, const AddConnection&) = default;
  };
  struct RemoveConnection {
    std::string id;
    static constexpr std::string_view NAME = "RemoveConnection";
    static constexpr auto fields() { return std::tuple{field("id", &RemoveConnection::id)}; }
    friend bool operator==(const RemoveConnection&, const RemoveConnection&) = default;
  };
  struct RenameConnection {
    std::string id;
    std::string name;
    static constexpr std::string_view NAME = "RenameConnection";
    static constexpr auto fields() {
      using V = RenameConnection;
      return std::tuple{field("id", &V::id), field("name", &V::name)};
    }
    friend bool operator==(const RenameConnection&, const RenameConnection&) = default;
  };
  struct SaveQuery {
    std::string id;
    std::string name;
    std::string sql;
    static constexpr std::string_view NAME = "SaveQuery";
    static constexpr auto fields() {
      using V = SaveQuery;
      return std::tuple{field("id", &V::id), field("name", &V::name), field("sql", &V::sql)};
    }
    friend bool operator==(const SaveQuery&, const SaveQuery&) = default;
  };
  struct RemoveQuery {
    std::string id;
    static constexpr std::string_view NAME = "RemoveQuery";
    static constexpr auto fields() { return std::tuple{field("id", &RemoveQuery::id)}; }
    friend bool operator==(const RemoveQuery&, const RemoveQuery&) = default;
  };
  using Variant =
      std::variant<AddConnection, RemoveConnection, RenameConnection, SaveQuery, RemoveQuery>;

  Variant value;

  template <class V>
  requires is_alternative_v<V, Variant> DbAction(V v) : value(std::move(v)) {}

  // "AddConnection", "RemoveConnection", ...
  std::string_view variant_name() const { return variant_name_of(value); }
  friend bool operator==(const DbAction&, const DbAction&) = default;
};

struct DbClientOperation {
  struct FocusCatalog {
    std::string connection_id;
    std::optional<std::string> schema;  // absent: null
    static constexpr std::string_view NAME = "FocusCatalog";
    static constexpr auto fields() {
      using V = FocusCatalog;
      return std::tuple{field("connection_id", &V::connection_id), field("schema", &V::schema)};
    }
    friend bool operator==(const FocusCatalog&, const FocusCatalog&) = default;
  };
  struct ShowResult {
    std::string connection_id;
    uint64_t result_generation = 0;
    static constexpr std::string_view NAME = "ShowResult";
    static constexpr auto fields() {
      using V = ShowResult;
      return std::tuple{field("connection_id", &V::connection_id),
                        field("result_generation", &V::result_generation)};
    }
    friend bool operator==(const ShowResult&, const ShowResult&) = default;
  };
  struct RunHistory {
    std::string connection_id;
    uint64_t generation = 0;
    static constexpr std::string_view NAME = "RunHistory";
    static constexpr auto fields() {
      using V = RunHistory;
      return std::tuple{field("connection_id", &V::connection_id),
                        field("generation", &V::generation)};
    }
    friend bool operator==(const RunHistory&, const RunHistory&) = default;
  };
  struct RunQuery {
    std::string connection_id;
    std::string sql;
    static constexpr std::string_view NAME = "RunQuery";
    static constexpr auto fields() {
      using V = RunQuery;
      return std::tuple{field("connection_id", &V::connection_id), field("sql", &V::sql)};
    }
    friend bool operator==(const RunQuery&, const RunQuery&) = default;
  };
  struct Connect {
    std::string connection_id;
    static constexpr std::string_view NAME = "Connect";
    static constexpr auto fields() {
      return std::tuple{field("connection_id", &Connect::connection_id)};
    }
    friend bool operator==(const Connect&, const Connect&) = default;
  };
  struct BrowseTable {
    std::string connection_id;
    std::string schema;
    std::string table;
    static constexpr std::string_view NAME = "BrowseTable";
    static constexpr auto fields() {
      using V = BrowseTable;
      return std::tuple{field("connection_id", &V::connection_id), field("schema", &V::schema),
                        field("table", &V::table)};
    }
    friend bool operator==(const BrowseTable&, const BrowseTable&) = default;
  };
  struct ExportCsv {
    std::string connection_id;
    uint64_t result_generation = 0;
    static constexpr std::string_view NAME = "ExportCsv";
    static constexpr auto fields() {
      using V = ExportCsv;
      return std::tuple{field("connection_id", &V::connection_id),
                        field("result_generation", &V::result_generation)};
    }
    friend bool operator==(const ExportCsv&, const ExportCsv&) = default;
  };
  using Variant =
      std::variant<FocusCatalog, ShowResult, RunHistory, RunQuery, Connect, BrowseTable, ExportCsv>;

  Variant value;

  template <class V>
  requires is_alternative_v<V, Variant> DbClientOperation(V v) : value(std::move(v)) {}

  std::string_view variant_name() const { return variant_name_of(value); }
  // Every variant names the connection it is meant for.
  const std::string& connection_id() const;
  friend bool operator==(const DbClientOperation&, const DbClientOperation&) = default;
};

// The AddConnection that saves `profile`: everything but the password and runtime state.
DbAction::AddConnection add_connection_action(const ConnectionProfile& profile);

// One-member object {"Variant":{fields in declaration order}}; an absent schema is null.
nlohmann::ordered_json to_json(const DbAction& action);
nlohmann::ordered_json to_json(const DbClientOperation& operation);

// Compact JSON payloads under "db_client.action" / "db_client.operation".
vorn_actions::EncodedAction encode(const DbAction& action);
vorn_actions::EncodedAction encode(const DbClientOperation& operation);

// Strict decoders: one JSON value (whitespace around it allowed), an object with one member
// naming a variant, its fields as an object (unknown keys skipped) or as an array in
// declaration order. Errors carry the reader's message with a line and column.
Result<DbAction> decode_db_action(std::string_view payload);
Result<DbClientOperation> decode_db_client_operation(std::string_view payload);

}  // namespace db_client
