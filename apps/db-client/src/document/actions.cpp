/*
 * Encodes action values into compact JSON payloads. Each variant becomes a one-member object whose
 * key is the variant's NAME and whose value holds its fields keyed by name. The fields are walked
 * with for_each_field, so their order matches declaration order. encode then pairs that text with
 * the vocabulary's type string.
 */
#include "document/actions.h"

namespace db_client {
namespace {

using nlohmann::ordered_json;

ordered_json json_value(const std::string& v) { return v; }
ordered_json json_value(uint32_t v) { return v; }
ordered_json json_value(uint64_t v) { return v; }
ordered_json json_value(const std::optional<std::string>& v) {
  // An empty optional is written as null, which the decoder also reads back as empty.
  return v ? ordered_json(*v) : ordered_json(nullptr);
}

// {"Variant":{fields in declaration order}}
template <class V>
ordered_json variant_json(const V& v) {
  ordered_json fields = ordered_json::object();
  // ordered_json keeps insertion order, so fields appear in declaration order rather than sorted.
  for_each_field<V>([&](const auto& f) { fields[std::string(f.name)] = json_value(v.*f.member); });
  ordered_json out = ordered_json::object();
  out[std::string(V::NAME)] = std::move(fields);
  return out;
}

std::string compact(const ordered_json& value) {
  // Text fields come from people and files; a stray invalid UTF-8 byte becomes U+FFFD
  // rather than making an action unroutable.
  return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace

const std::string& DbClientOperation::connection_id() const {
  // Compiles only because every alternative has a connection_id member; the reference points into
  // the held alternative.
  return std::visit([](const auto& v) -> const std::string& { return v.connection_id; }, value);
}

DbAction::AddConnection add_connection_action(const ConnectionProfile& profile) {
  // The profile's id is stored as text and the engine as its text name.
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
  return std::visit([](const auto& v) { return variant_json(v); }, action.value);
}

ordered_json to_json(const DbClientOperation& operation) {
  return std::visit([](const auto& v) { return variant_json(v); }, operation.value);
}

vorn_actions::EncodedAction encode(const DbAction& action) {
  return {std::string(DB_ACTION_TYPE), compact(to_json(action))};
}

vorn_actions::EncodedAction encode(const DbClientOperation& operation) {
  return {std::string(DB_OPERATION_TYPE), compact(to_json(operation))};
}

}  // namespace db_client
