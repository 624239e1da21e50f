#pragma once
// The two closed action vocabularies and their JSON payloads: DbAction changes the
// persistent document, DbClientOperation asks the running session to do something.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/model.h"
#include "vorn_actions/encoded_action.h"
#include "vorn_ui/doc_result.h"

namespace db_client {

// What a decoder returns: the value or the JSON reader's message. It is the document
// store's result type, which needs no <expected>, so the decoders' fuzz target also builds
// with clang 14 and libstdc++ 12.
using DecodeFailure = vorn_ui::doc::Failure;
template <class T>
using Decoded = vorn_ui::doc::DocResult<T>;

inline constexpr std::string_view DB_ACTION_TYPE = "db_client.action";
inline constexpr std::string_view DB_OPERATION_TYPE = "db_client.operation";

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
    friend bool operator==(const AddConnection&, const AddConnection&) = default;
  };
  struct RemoveConnection {
    std::string id;
    friend bool operator==(const RemoveConnection&, const RemoveConnection&) = default;
  };
  struct RenameConnection {
    std::string id;
    std::string name;
    friend bool operator==(const RenameConnection&, const RenameConnection&) = default;
  };
  struct SaveQuery {
    std::string id;
    std::string name;
    std::string sql;
    friend bool operator==(const SaveQuery&, const SaveQuery&) = default;
  };
  struct RemoveQuery {
    std::string id;
    friend bool operator==(const RemoveQuery&, const RemoveQuery&) = default;
  };
  using Variant =
      std::variant<AddConnection, RemoveConnection, RenameConnection, SaveQuery, RemoveQuery>;

  Variant value;

  DbAction(AddConnection v) : value(std::move(v)) {}
  DbAction(RemoveConnection v) : value(std::move(v)) {}
  DbAction(RenameConnection v) : value(std::move(v)) {}
  DbAction(SaveQuery v) : value(std::move(v)) {}
  DbAction(RemoveQuery v) : value(std::move(v)) {}

  // "AddConnection", "RemoveConnection", ...
  std::string_view variant_name() const;
  friend bool operator==(const DbAction&, const DbAction&) = default;
};

struct DbClientOperation {
  struct FocusCatalog {
    std::string connection_id;
    std::optional<std::string> schema;
    friend bool operator==(const FocusCatalog&, const FocusCatalog&) = default;
  };
  struct ShowResult {
    std::string connection_id;
    uint64_t result_generation = 0;
    friend bool operator==(const ShowResult&, const ShowResult&) = default;
  };
  struct RunHistory {
    std::string connection_id;
    uint64_t generation = 0;
    friend bool operator==(const RunHistory&, const RunHistory&) = default;
  };
  struct RunQuery {
    std::string connection_id;
    std::string sql;
    friend bool operator==(const RunQuery&, const RunQuery&) = default;
  };
  struct Connect {
    std::string connection_id;
    friend bool operator==(const Connect&, const Connect&) = default;
  };
  struct BrowseTable {
    std::string connection_id;
    std::string schema;
    std::string table;
    friend bool operator==(const BrowseTable&, const BrowseTable&) = default;
  };
  struct ExportCsv {
    std::string connection_id;
    uint64_t result_generation = 0;
    friend bool operator==(const ExportCsv&, const ExportCsv&) = default;
  };
  using Variant =
      std::variant<FocusCatalog, ShowResult, RunHistory, RunQuery, Connect, BrowseTable, ExportCsv>;

  Variant value;

  DbClientOperation(FocusCatalog v) : value(std::move(v)) {}
  DbClientOperation(ShowResult v) : value(std::move(v)) {}
  DbClientOperation(RunHistory v) : value(std::move(v)) {}
  DbClientOperation(RunQuery v) : value(std::move(v)) {}
  DbClientOperation(Connect v) : value(std::move(v)) {}
  DbClientOperation(BrowseTable v) : value(std::move(v)) {}
  DbClientOperation(ExportCsv v) : value(std::move(v)) {}

  std::string_view variant_name() const;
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
Decoded<DbAction> decode_db_action(std::string_view payload);
Decoded<DbClientOperation> decode_db_client_operation(std::string_view payload);

}  // namespace db_client
