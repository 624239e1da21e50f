#include "document/actions.h"

namespace db_client {
namespace {

using nlohmann::ordered_json;

ordered_json wrap(std::string_view variant, ordered_json fields) {
  ordered_json out = ordered_json::object();
  out[std::string(variant)] = std::move(fields);
  return out;
}

ordered_json fields_of(const DbAction::AddConnection& a) {
  return {{"id", a.id},     {"name", a.name},          {"engine", a.engine},
          {"host", a.host}, {"port", a.port},          {"database", a.database},
          {"user", a.user}, {"file_path", a.file_path}};
}
ordered_json fields_of(const DbAction::RemoveConnection& a) { return {{"id", a.id}}; }
ordered_json fields_of(const DbAction::RenameConnection& a) {
  return {{"id", a.id}, {"name", a.name}};
}
ordered_json fields_of(const DbAction::SaveQuery& a) {
  return {{"id", a.id}, {"name", a.name}, {"sql", a.sql}};
}
ordered_json fields_of(const DbAction::RemoveQuery& a) { return {{"id", a.id}}; }

ordered_json fields_of(const DbClientOperation::FocusCatalog& o) {
  ordered_json schema = o.schema ? ordered_json(*o.schema) : ordered_json(nullptr);
  return {{"connection_id", o.connection_id}, {"schema", std::move(schema)}};
}
ordered_json fields_of(const DbClientOperation::ShowResult& o) {
  return {{"connection_id", o.connection_id}, {"result_generation", o.result_generation}};
}
ordered_json fields_of(const DbClientOperation::RunHistory& o) {
  return {{"connection_id", o.connection_id}, {"generation", o.generation}};
}
ordered_json fields_of(const DbClientOperation::RunQuery& o) {
  return {{"connection_id", o.connection_id}, {"sql", o.sql}};
}
ordered_json fields_of(const DbClientOperation::Connect& o) {
  return {{"connection_id", o.connection_id}};
}
ordered_json fields_of(const DbClientOperation::BrowseTable& o) {
  return {{"connection_id", o.connection_id}, {"schema", o.schema}, {"table", o.table}};
}
ordered_json fields_of(const DbClientOperation::ExportCsv& o) {
  return {{"connection_id", o.connection_id}, {"result_generation", o.result_generation}};
}

std::string compact(const ordered_json& value) {
  // Text fields come from people and files; a stray invalid UTF-8 byte becomes U+FFFD
  // rather than making an action unroutable.
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace

std::string_view DbAction::variant_name() const {
  static constexpr std::string_view kNames[] = {"AddConnection", "RemoveConnection",
                                                "RenameConnection", "SaveQuery", "RemoveQuery"};
  static_assert(std::size(kNames) == std::variant_size_v<Variant>);
  return kNames[value.index()];
}

std::string_view DbClientOperation::variant_name() const {
  static constexpr std::string_view kNames[] = {"FocusCatalog", "ShowResult", "RunHistory",
                                                "RunQuery",     "Connect",    "BrowseTable",
                                                "ExportCsv"};
  static_assert(std::size(kNames) == std::variant_size_v<Variant>);
  return kNames[value.index()];
}

const std::string& DbClientOperation::connection_id() const {
  return std::visit([](const auto& v) -> const std::string& { return v.connection_id; }, value);
}

DbAction::AddConnection add_connection_action(const ConnectionProfile& profile) {
  return DbAction::AddConnection{
      .id = profile.id.to_string(),
      .name = profile.name,
      .engine = std::string(engine_text(profile.engine)),
      .host = profile.host,
      .port = profile.port,
      .database = profile.database,
      .user = profile.user,
      .file_path = profile.file_path,
  };
}

ordered_json to_json(const DbAction& action) {
  return std::visit([&](const auto& v) { return wrap(action.variant_name(), fields_of(v)); },
                    action.value);
}

ordered_json to_json(const DbClientOperation& operation) {
  return std::visit([&](const auto& v) { return wrap(operation.variant_name(), fields_of(v)); },
                    operation.value);
}

vorn_actions::EncodedAction encode(const DbAction& action) {
  return {std::string(DB_ACTION_TYPE), compact(to_json(action))};
}

vorn_actions::EncodedAction encode(const DbClientOperation& operation) {
  return {std::string(DB_OPERATION_TYPE), compact(to_json(operation))};
}

}  // namespace db_client
