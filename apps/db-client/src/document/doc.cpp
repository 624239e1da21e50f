/*
 * Reads and writes the app's persistent document: a root holding "connections" and "saved_queries"
 * lists of map entries, plus an "editor" map with an "sql" text object. apply_db_action dispatches
 * each DbAction to an apply overload that appends or updates entries. Removal only sets a
 * "removed" flag, so entries stay in place and an id can come back. Writes go through
 * put_if_different, so repeating an action leaves the document unchanged. The load functions read
 * the lists back, skipping removed entries and filling missing fields with empty values.
 */
#include "document/doc.h"

#include <cstdio>
#include <cstdlib>

namespace db_client {
namespace {

namespace vd = vorn_ui::doc;
using vd::Document;
using vd::ObjId;
using vd::ObjKind;

constexpr std::string_view kConnections = "connections";
constexpr std::string_view kSavedQueries = "saved_queries";
constexpr std::string_view kEditor = "editor";
constexpr std::string_view kSql = "sql";
constexpr std::string_view kRemoved = "removed";

// Prints the message and aborts; used where the function returns a bare value instead of a Result.
[[noreturn]] void broken_invariant(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

// A string scalar under `key`. (as_string points into the value it is given, so the value
// is held here rather than passed as a temporary.)
std::optional<std::string> string_at(const Document& doc, ObjId map, std::string_view key) {
  const auto value = doc.get(map, key);
  if (const std::string* s = vd::as_string(value)) return *s;
  return std::nullopt;
}

// Missing and non-string values both read as an empty string.
std::string string_or_empty(const Document& doc, ObjId map, std::string_view key) {
  return string_at(doc, map, key).value_or(std::string());
}

// nullopt when the id is absent, not a string, or rejected by Uuid::parse.
std::optional<Uuid> uuid_at(const Document& doc, ObjId entry) {
  const auto text = string_at(doc, entry, "id");
  return text ? Uuid::parse(*text) : std::nullopt;
}

// Only a stored boolean true counts as removed; a missing flag reads as present.
bool is_removed(const Document& doc, ObjId entry) {
  return vd::as_bool(doc.get(entry, kRemoved)) == true;
}

// apply writes ports as int64_t, but either integer form is read; no value or any other type reads
// as 0.
uint16_t port_of(const Document& doc, ObjId entry) {
  const auto v = doc.get(entry, "port");
  if (!v) return 0;
  if (const auto* i = std::get_if<int64_t>(&*v)) return static_cast<uint16_t>(*i);
  if (const auto* u = std::get_if<uint64_t>(&*v)) return static_cast<uint16_t>(*u);
  return 0;
}

// Map entries of a root list, in document order; non-map entries are skipped.
std::vector<ObjId> entries_of(const Document& doc, std::string_view list_key) {
  std::vector<ObjId> out;
  const auto list = vd::as_object(doc.get(vd::ROOT, list_key), ObjKind::List);
  if (!list) return out;
  const size_t n = doc.length(*list);
  for (size_t i = 0; i < n; ++i)
    if (auto entry = vd::as_object(doc.get(*list, i), ObjKind::Map)) out.push_back(*entry);
  return out;
}

// Linear scan for the first entry whose id string equals id. Removed entries are included, which
// lets AddConnection and SaveQuery revive them, while entries without a string id never match.
std::optional<ObjId> find_entry(const Document& doc, std::string_view list_key,
                                std::string_view id) {
  for (ObjId entry : entries_of(doc, list_key)) {
    if (string_at(doc, entry, "id") == id) return entry;
  }
  return std::nullopt;
}

// Returns the existing list, or puts a new empty one under key; errors from put_object propagate.
Result<ObjId> list_under_root(Document& doc, std::string_view key) {
  if (auto list = vd::as_object(doc.get(vd::ROOT, key), ObjKind::List)) return *list;
  return DBC_TRY(doc.put_object(vd::ROOT, key, ObjKind::List));
}

// Writes only when the stored value is not exactly this string / boolean, so re-applying
// an action adds nothing to the document's history.
Result<void> put_if_different(Document& doc, ObjId entry, std::string_view key,
                              const std::string& value) {
  // A missing or non-string value compares unequal, so it gets written.
  if (string_at(doc, entry, key) == value) return {};
  DBC_TRY(doc.put(entry, key, value));
  return {};
}

Result<void> put_if_different(Document& doc, ObjId entry, std::string_view key, bool value) {
  if (vd::as_bool(doc.get(entry, key)) == value) return {};
  DBC_TRY(doc.put(entry, key, value));
  return {};
}

// Appends a map to the list and fills it with `fields` in order.
Result<void> append_entry(Document& doc, ObjId list,
                          std::initializer_list<std::pair<std::string_view, vd::Scalar>> fields) {
  // Inserting at index length appends the new map at the end of the list.
  const ObjId entry = DBC_TRY(doc.insert_object(list, doc.length(list), ObjKind::Map));
  for (const auto& [key, value] : fields) DBC_TRY(doc.put(entry, key, value));
  return {};
}

// Example: adding id "c1" twice appends one entry, and the second call writes nothing. Adding it
// after RemoveConnection "c1" only clears the flag, keeping the old name, host and other fields
// even if the action carries new ones. The port is stored widened to int64_t.
Result<void> apply(Document& doc, const DbAction::AddConnection& a) {
  const ObjId list = DBC_TRY(list_under_root(doc, kConnections));
  // A known id only comes back from the removed; its stored fields are kept.
  if (auto entry = find_entry(doc, kConnections, a.id)) {
    return put_if_different(doc, *entry, kRemoved, false);
  }
  return append_entry(doc, list,
                      {{"id", a.id},
                       {"name", a.name},
                       {"engine", a.engine},
                       {"host", a.host},
                       {"port", static_cast<int64_t>(a.port)},
                       {"database", a.database},
                       {"user", a.user},
                       {"file_path", a.file_path},
                       {kRemoved, false}});
}

// An unknown id is ignored, so removing twice or removing a never-added id succeeds without
// writing.
Result<void> apply(Document& doc, const DbAction::RemoveConnection& a) {
  if (auto entry = find_entry(doc, kConnections, a.id))
    return put_if_different(doc, *entry, kRemoved, true);
  return {};
}

Result<void> apply(Document& doc, const DbAction::RenameConnection& a) {
  if (auto entry = find_entry(doc, kConnections, a.id))
    return put_if_different(doc, *entry, "name", a.name);
  return {};
}

// Unlike AddConnection, a known query id is updated: it is un-removed and takes the action's name
// and sql, each written only when it differs.
Result<void> apply(Document& doc, const DbAction::SaveQuery& a) {
  const ObjId list = DBC_TRY(list_under_root(doc, kSavedQueries));
  if (auto entry = find_entry(doc, kSavedQueries, a.id)) {
    DBC_TRY(put_if_different(doc, *entry, kRemoved, false));
    DBC_TRY(put_if_different(doc, *entry, "name", a.name));
    return put_if_different(doc, *entry, "sql", a.sql);
  }
  return append_entry(doc, list,
                      {{"id", a.id}, {"name", a.name}, {"sql", a.sql}, {kRemoved, false}});
}

Result<void> apply(Document& doc, const DbAction::RemoveQuery& a) {
  if (auto entry = find_entry(doc, kSavedQueries, a.id))
    return put_if_different(doc, *entry, kRemoved, true);
  return {};
}

}  // namespace

// Builds one profile per visible entry; every missing string field becomes empty and a missing
// port 0.
std::vector<ConnectionProfile> load_connections(const Document& doc) {
  std::vector<ConnectionProfile> out;
  for (ObjId entry : entries_of(doc, kConnections)) {
    if (is_removed(doc, entry)) continue;
    ConnectionProfile p;
    const auto id = uuid_at(doc, entry);
    // Without a usable id the entry still shows, under an id that lasts one read.
    p.id = id ? *id : Uuid::new_v4();
    p.name = string_or_empty(doc, entry, "name");
    p.engine = engine_from_text(string_or_empty(doc, entry, "engine"));
    p.host = string_or_empty(doc, entry, "host");
    p.port = port_of(doc, entry);
    p.database = string_or_empty(doc, entry, "database");
    p.user = string_or_empty(doc, entry, "user");
    p.file_path = string_or_empty(doc, entry, "file_path");
    p.is_sample = vd::as_bool(doc.get(entry, "is_sample")).value_or(false);
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<SavedQuery> load_saved_queries(const Document& doc) {
  std::vector<SavedQuery> out;
  for (ObjId entry : entries_of(doc, kSavedQueries)) {
    if (is_removed(doc, entry)) continue;
    const auto id = uuid_at(doc, entry);
    // Saved queries without a parseable id are dropped rather than given a temporary one.
    if (!id) continue;
    out.push_back(
        SavedQuery{string_or_empty(doc, entry, "name"), string_or_empty(doc, entry, "sql"), *id});
  }
  return out;
}

// Empty text when the editor map or its sql text object is missing or of another kind.
std::string read_editor_text(const Document& doc) {
  const auto editor = vd::as_object(doc.get(vd::ROOT, kEditor), ObjKind::Map);
  if (!editor) return {};
  const auto text = vd::as_object(doc.get(*editor, kSql), ObjKind::Text);
  return text ? doc.text(*text) : std::string();
}

// Creates the editor map and then its sql text object only when missing, so repeated calls return
// the same object; failure aborts because a bare ObjId is returned.
ObjId ensure_editor_text(Document& doc) {
  auto editor = vd::as_object(doc.get(vd::ROOT, kEditor), ObjKind::Map);
  if (!editor) {
    auto created = doc.put_object(vd::ROOT, kEditor, ObjKind::Map);
    if (!created) broken_invariant("put_object editor on root never fails");
    editor = *created;
  }
  if (auto text = vd::as_object(doc.get(*editor, kSql), ObjKind::Text)) return *text;
  auto created = doc.put_object(*editor, kSql, ObjKind::Text);
  if (!created) broken_invariant("put_object sql text never fails");
  return *created;
}

Result<void> set_editor_text(Document& doc, std::string_view text) {
  const ObjId object = ensure_editor_text(doc);
  // ensure_editor_text runs first so the splice always has a text object to write into.
  DBC_TRY(vd::splice_text_diffed(doc, object, text));
  return {};
}

Result<void> apply_db_action(Document& doc, const DbAction& action) {
  // The apply overload is chosen by the alternative's type, so every DbAction alternative needs
  // one or this fails to compile.
  return std::visit([&](const auto& a) { return apply(doc, a); }, action.value);
}

}  // namespace db_client
