/*
 * Tests how connection and saved-query actions are stored in a mergeable vorn_ui document, and how
 * load_connections and load_saved_queries read them back strictly by value kind. It also covers
 * the editor's shared text object, convergence of concurrent replicas after merging both ways,
 * persistence through an ActionHost and Store with the password kept out of every file, and
 * decoding through the action registry.
 */
#include "document/doc.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "document/persisted_action.h"
#include "files.h"
#include "temp_dir.h"
#include "vorn_ui/persist.h"

namespace db_client {
using vorn_test::TempDir;
namespace {

namespace vd = vorn_ui::doc;
using vd::ObjKind;

// Two fixed ids in canonical UUID text; load_connections parses them back to equal Uuids.
const std::string kId1 = "11111111-2222-4333-8444-555555555555";
const std::string kId2 = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

// Builds an AddConnection for PostgreSQL with fixed host, port, database and user; only the id and
// name vary.
DbAction::AddConnection add(std::string id, std::string name = "Local") {
  return {std::move(id), std::move(name), "postgres", "db.example", 5432, "app", "me", ""};
}

// ASSERT_TRUE inside a void helper stops only this helper, not the calling test.
void apply_ok(vd::Document& doc, const DbAction& action) {
  auto r = apply_db_action(doc, action);
  ASSERT_TRUE(r) << r.error();
}

// Appends a raw connection map, as another program or an older version might have written.
vd::ObjId raw_entry(vd::Document& doc, std::string_view list_key = "connections") {
  // Reuses the list already at list_key when it is a List, otherwise puts a fresh list there. Then
  // an empty map is appended at the current length, so entries keep their insertion order.
  auto list = vd::as_object(doc.get(vd::ROOT, list_key), ObjKind::List);
  if (!list) list = *doc.put_object(vd::ROOT, list_key, ObjKind::List);
  return *doc.insert_object(*list, doc.length(*list), ObjKind::Map);
}

// A single add writes exactly nine keys (listed sorted), with the port stored as a signed int64
// and removed set to false. Loading gives an empty password and an unconnected, non-sample
// profile.
TEST(ClientDoc, OneAddConnectionWritesOneMapOfNineKeys) {
  vd::Document doc;
  EXPECT_TRUE(load_connections(doc).empty());
  apply_ok(doc, add(kId1));

  auto list = vd::as_object(doc.get(vd::ROOT, "connections"), ObjKind::List);
  ASSERT_TRUE(list);
  ASSERT_EQ(doc.length(*list), 1u);
  auto entry = vd::as_object(doc.get(*list, 0), ObjKind::Map);
  ASSERT_TRUE(entry);
  EXPECT_EQ(doc.keys(*entry), (std::vector<std::string>{"database", "engine", "file_path", "host",
                                                        "id", "name", "port", "removed", "user"}));
  EXPECT_EQ(doc.get(*entry, "port"), vd::Value(int64_t{5432}));
  EXPECT_EQ(vd::as_bool(doc.get(*entry, "removed")), false);

  const auto loaded = load_connections(doc);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].id.to_string(), kId1);
  EXPECT_EQ(loaded[0].name, "Local");
  EXPECT_EQ(loaded[0].engine, EngineKind::PostgreSQL);
  EXPECT_EQ(loaded[0].host, "db.example");
  EXPECT_EQ(loaded[0].port, 5432);
  EXPECT_EQ(loaded[0].database, "app");
  EXPECT_EQ(loaded[0].user, "me");
  EXPECT_TRUE(loaded[0].password.empty());
  EXPECT_FALSE(loaded[0].connected);
  EXPECT_FALSE(loaded[0].is_sample);
}

// Only a boolean true counts as a tombstone. A port is read from int64 or uint64 and keeps its low
// 16 bits (70000 - 65536 = 4464); text or float ports read 0. The engine goes through
// engine_from_text, so wrong case, spaces or a missing key give PostgreSQL. Strings must be plain
// string values, so a Text object or an integer reads as empty.
TEST(ClientDoc, ReadsEachKeyStrictlyByKind) {
  struct Case {
    const char* what;
    std::function<void(vd::Document&, vd::ObjId)> write;
    std::function<void(const std::vector<ConnectionProfile>&)> check;
  };
  // Wraps a single-profile check so that it first requires exactly one loaded profile.
  auto one = [](auto check) {
    return [check](const std::vector<ConnectionProfile>& ps) {
      ASSERT_EQ(ps.size(), 1u);
      check(ps[0]);
    };
  };
  const Case cases[] = {
      {"removed as the text \"true\" is not a tombstone",
       [](vd::Document& d, vd::ObjId e) { (void)d.put(e, "removed", std::string("true")); },
       [](const auto& ps) { EXPECT_EQ(ps.size(), 1u); }},
      {"removed true is skipped",
       [](vd::Document& d, vd::ObjId e) { (void)d.put(e, "removed", true); },
       [](const auto& ps) { EXPECT_TRUE(ps.empty()); }},
      {"unsigned port",
       [](vd::Document& d, vd::ObjId e) { (void)d.put(e, "port", uint64_t{5432}); },
       one([](const ConnectionProfile& p) { EXPECT_EQ(p.port, 5432); })},
      {"port as text",
       [](vd::Document& d, vd::ObjId e) { (void)d.put(e, "port", std::string("5432")); },
       one([](const ConnectionProfile& p) { EXPECT_EQ(p.port, 0); })},
      {"port keeps its low 16 bits",
       [](vd::Document& d, vd::ObjId e) { (void)d.put(e, "port", int64_t{70000}); },
       one([](const ConnectionProfile& p) { EXPECT_EQ(p.port, 4464); })},
      {"port as a float", [](vd::Document& d, vd::ObjId e) { (void)d.put(e, "port", 5432.0); },
       one([](const ConnectionProfile& p) { EXPECT_EQ(p.port, 0); })},
      {"engine sqlite",
       [](vd::Document& d, vd::ObjId e) { (void)d.put(e, "engine", std::string("sqlite")); },
       one([](const ConnectionProfile& p) { EXPECT_EQ(p.engine, EngineKind::SQLite); })},
      {"engine mysql",
       [](vd::Document& d, vd::ObjId e) { (void)d.put(e, "engine", std::string("mysql")); },
       one([](const ConnectionProfile& p) { EXPECT_EQ(p.engine, EngineKind::MySQL); })},
      {"engine MySQL",
       [](vd::Document& d, vd::ObjId e) { (void)d.put(e, "engine", std::string("MySQL")); },
       one([](const ConnectionProfile& p) { EXPECT_EQ(p.engine, EngineKind::PostgreSQL); })},
      {"engine SQLite ",
       [](vd::Document& d, vd::ObjId e) { (void)d.put(e, "engine", std::string("sqlite ")); },
       one([](const ConnectionProfile& p) { EXPECT_EQ(p.engine, EngineKind::PostgreSQL); })},
      {"engine missing", [](vd::Document&, vd::ObjId) {},
       one([](const ConnectionProfile& p) { EXPECT_EQ(p.engine, EngineKind::PostgreSQL); })},
      {"name as a text object reads as missing",
       [](vd::Document& d, vd::ObjId e) {
         auto t = d.put_object(e, "name", ObjKind::Text);
         (void)d.splice_text(*t, 0, 0, "Shown?");
       },
       one([](const ConnectionProfile& p) { EXPECT_EQ(p.name, ""); })},
      {"is_sample boolean", [](vd::Document& d, vd::ObjId e) { (void)d.put(e, "is_sample", true); },
       one([](const ConnectionProfile& p) { EXPECT_TRUE(p.is_sample); })},
      {"is_sample text",
       [](vd::Document& d, vd::ObjId e) { (void)d.put(e, "is_sample", std::string("true")); },
       one([](const ConnectionProfile& p) { EXPECT_FALSE(p.is_sample); })},
      {"plain fields",
       [](vd::Document& d, vd::ObjId e) {
         (void)d.put(e, "name", std::string("N"));
         (void)d.put(e, "host", std::string("h"));
         (void)d.put(e, "database", std::string("d"));
         (void)d.put(e, "user", int64_t{7});
         (void)d.put(e, "file_path", std::string("/f.db"));
       },
       one([](const ConnectionProfile& p) {
         EXPECT_EQ(p.name, "N");
         EXPECT_EQ(p.host, "h");
         EXPECT_EQ(p.database, "d");
         EXPECT_EQ(p.user, "");
         EXPECT_EQ(p.file_path, "/f.db");
       })},
  };
  // Each case starts from a fresh document holding one map with a valid id, so only the case's own
  // writes differ.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vd::Document doc;
    vd::ObjId entry = raw_entry(doc);
    (void)doc.put(entry, "id", kId1);
    c.write(doc, entry);
    c.check(load_connections(doc));
  }
}

// A connections root that is a Map, or a saved_queries root that is a string, loads as nothing.
// Inside the list, the scalar and the Table are skipped and only the Map entry loads.
TEST(ClientDoc, SkipsListEntriesThatAreNotMapsAndRootsOfTheWrongKind) {
  vd::Document doc;
  (void)doc.put_object(vd::ROOT, "connections", ObjKind::Map);
  (void)doc.put(vd::ROOT, "saved_queries", std::string("nope"));
  EXPECT_TRUE(load_connections(doc).empty());
  EXPECT_TRUE(load_saved_queries(doc).empty());

  auto list = *doc.put_object(vd::ROOT, "connections", ObjKind::List);
  (void)doc.insert(list, 0, std::string("scalar"));
  (void)doc.insert_object(list, 1, ObjKind::Table);
  auto entry = *doc.insert_object(list, 2, ObjKind::Map);
  (void)doc.put(entry, "id", kId2);
  const auto loaded = load_connections(doc);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].id.to_string(), kId2);
}

// An entry with no id or an unparsable id still loads, but gets a new random id on every read.
// Only a valid stored id stays stable across loads.
TEST(ClientDoc, ConnectionWithoutIdGetsAFreshIdEachRead) {
  vd::Document doc;
  (void)doc.put(raw_entry(doc), "name", std::string("no id"));
  (void)doc.put(raw_entry(doc), "id", std::string("not-a-uuid"));
  (void)doc.put(raw_entry(doc), "id", kId1);
  const auto first = load_connections(doc);
  const auto second = load_connections(doc);
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_NE(first[0].id, second[0].id);
  EXPECT_NE(first[1].id, second[1].id);
  EXPECT_EQ(first[2].id, second[2].id);
  EXPECT_EQ(first[0].name, "no id");
}

// Saved queries are stricter than connections: entries without a parsable id are dropped, not
// given fresh ids. A non-string sql reads as empty, and removed queries are skipped, so 2 of the 5
// entries load.
TEST(ClientDoc, SavedQueriesNeedAValidIdAndSkipTombstones) {
  vd::Document doc;
  apply_ok(doc, DbAction::SaveQuery{kId1, "Top", "SELECT 1"});
  auto no_id = raw_entry(doc, "saved_queries");
  (void)doc.put(no_id, "name", std::string("orphan"));
  auto bad_id = raw_entry(doc, "saved_queries");
  (void)doc.put(bad_id, "id", std::string("xyz"));
  auto bare = raw_entry(doc, "saved_queries");
  (void)doc.put(bare, "id", kId2);
  (void)doc.put(bare, "sql", int64_t{1});
  apply_ok(doc, DbAction::SaveQuery{"33333333-2222-4333-8444-555555555555", "Gone", "x"});
  apply_ok(doc, DbAction::RemoveQuery{"33333333-2222-4333-8444-555555555555"});

  const auto queries = load_saved_queries(doc);
  ASSERT_EQ(queries.size(), 2u);
  EXPECT_EQ(queries[0], (SavedQuery{"Top", "SELECT 1", *Uuid::parse(kId1)}));
  EXPECT_EQ(queries[1], (SavedQuery{"", "", *Uuid::parse(kId2)}));
}

// Renaming a removed connection still writes the name, as the later re-add shows "Renamed".
// Re-adding clears only the tombstone, keeping the first host and port. SaveQuery on an existing
// id updates that entry in place, so the list stays at one.
TEST(ClientDoc, ActionsOnExistingEntries) {
  vd::Document doc;
  apply_ok(doc, add(kId1, "Original"));
  apply_ok(doc, DbAction::RemoveConnection{kId1});
  EXPECT_TRUE(load_connections(doc).empty());

  // Renaming a removed connection does not bring it back.
  apply_ok(doc, DbAction::RenameConnection{kId1, "Renamed"});
  EXPECT_TRUE(load_connections(doc).empty());

  // Adding it again only clears the tombstone: the stored fields stay.
  DbAction::AddConnection again = add(kId1, "Different");
  again.host = "elsewhere";
  again.port = 1;
  apply_ok(doc, again);
  auto loaded = load_connections(doc);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].name, "Renamed");
  EXPECT_EQ(loaded[0].host, "db.example");
  EXPECT_EQ(loaded[0].port, 5432);

  // Saving under an existing id updates and un-removes.
  apply_ok(doc, DbAction::SaveQuery{kId2, "First", "SELECT 1"});
  apply_ok(doc, DbAction::RemoveQuery{kId2});
  EXPECT_TRUE(load_saved_queries(doc).empty());
  apply_ok(doc, DbAction::SaveQuery{kId2, "Second", "SELECT 2"});
  const auto queries = load_saved_queries(doc);
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries[0].name, "Second");
  EXPECT_EQ(queries[0].sql, "SELECT 2");
  auto list = vd::as_object(doc.get(vd::ROOT, "saved_queries"), ObjKind::List);
  EXPECT_EQ(doc.length(*list), 1u);
}

// Each action writes only when a stored value would change. Every case here leaves no uncommitted
// change and the same version and heads: an add for a live connection, a rename to the same name,
// unknown ids, and a save with equal values.
TEST(ClientDoc, EqualValuesAndUnknownIdsWriteNothing) {
  vd::Document doc;
  apply_ok(doc, add(kId1));
  apply_ok(doc, DbAction::SaveQuery{kId2, "Q", "SELECT 1"});
  doc.commit();
  const auto heads = doc.heads();
  const auto version = doc.version();

  const std::vector<DbAction> no_ops = {
      add(kId1, "other name"),  // exists and is not removed
      DbAction::RenameConnection{kId1, "Local"},
      DbAction::RenameConnection{kId2, "unknown id among connections"},
      DbAction::RemoveConnection{"not-there"},
      DbAction::SaveQuery{kId2, "Q", "SELECT 1"},
      DbAction::RemoveQuery{kId1},
  };
  for (const DbAction& a : no_ops) apply_ok(doc, a);
  EXPECT_FALSE(doc.has_uncommitted());
  EXPECT_EQ(doc.version(), version);
  EXPECT_EQ(doc.heads(), heads);
}

// Removal and rename on an empty document leave both root keys absent and nothing uncommitted.
TEST(ClientDoc, RemovalsNeverCreateLists) {
  vd::Document doc;
  apply_ok(doc, DbAction::RemoveConnection{kId1});
  apply_ok(doc, DbAction::RenameConnection{kId1, "x"});
  apply_ok(doc, DbAction::RemoveQuery{kId1});
  EXPECT_EQ(doc.get(vd::ROOT, "connections"), std::nullopt);
  EXPECT_EQ(doc.get(vd::ROOT, "saved_queries"), std::nullopt);
  EXPECT_FALSE(doc.has_uncommitted());
}

// A non-list value under connections is replaced by a list, so the add still lands.
TEST(ClientDoc, AddConnectionReplacesARootThatIsNotAList) {
  vd::Document doc;
  (void)doc.put(vd::ROOT, "connections", std::string("garbage"));
  apply_ok(doc, add(kId1));
  EXPECT_EQ(load_connections(doc).size(), 1u);
}

// The editor text lives in a Text object at editor.sql. A plain string at editor reads as empty.
// ensure_editor_text creates the object once and returns the same id afterwards, including after
// edits. set_editor_text refuses invalid UTF-8.
TEST(ClientDoc, EditorText) {
  vd::Document doc;
  EXPECT_EQ(read_editor_text(doc), "");
  (void)doc.put(vd::ROOT, "editor", std::string("SELECT stale"));
  EXPECT_EQ(read_editor_text(doc), "");

  const vd::ObjId text = ensure_editor_text(doc);
  auto editor = vd::as_object(doc.get(vd::ROOT, "editor"), ObjKind::Map);
  ASSERT_TRUE(editor);
  EXPECT_EQ(vd::as_object(doc.get(*editor, "sql"), ObjKind::Text), text);
  EXPECT_EQ(doc.text(text), "");
  EXPECT_EQ(ensure_editor_text(doc), text);

  ASSERT_TRUE(set_editor_text(doc, "SELECT 1;\nSELECT 2;"));
  EXPECT_EQ(read_editor_text(doc), "SELECT 1;\nSELECT 2;");
  ASSERT_TRUE(set_editor_text(doc, "SELECT 1;\nSELECT 20;"));
  EXPECT_EQ(read_editor_text(doc), "SELECT 1;\nSELECT 20;");
  EXPECT_EQ(ensure_editor_text(doc), text);
  EXPECT_FALSE(set_editor_text(doc, "bad \xff"));

  // An "sql" that is not a text object is replaced by an empty one.
  (void)doc.put(*editor, "sql", std::string("plain"));
  EXPECT_EQ(read_editor_text(doc), "");
  EXPECT_EQ(doc.text(ensure_editor_text(doc)), "");
}

// The replicas diverge after one shared add and then merge both ways. They must reach equal heads
// and JSON, and list the same ids and names in the same order.
TEST(ClientDoc, ConcurrentAddAndRemoveConverge) {
  vd::Document a;
  vd::Document b;
  apply_ok(a, add(kId1, "Shared"));
  a.commit();
  b.merge(a);
  ASSERT_EQ(load_connections(b).size(), 1u);

  // Concurrently: a removes the shared one and adds another; b renames the shared one,
  // adds its own and re-adds the shared one (a no-op there: it is not removed on b).
  apply_ok(a, DbAction::RemoveConnection{kId1});
  apply_ok(a, add(kId2, "From a"));
  apply_ok(b, DbAction::RenameConnection{kId1, "Renamed on b"});
  apply_ok(b, add("33333333-3333-4333-8333-333333333333", "From b"));
  // This add is a no-op on b, because the connection is not removed there, so b never writes its
  // removed key.
  apply_ok(b, add(kId1, "ignored"));
  a.commit();
  b.commit();
  a.merge(b);
  b.merge(a);

  EXPECT_EQ(a.heads(), b.heads());
  EXPECT_EQ(vd::to_json(a), vd::to_json(b));
  const auto on_a = load_connections(a);
  const auto on_b = load_connections(b);
  ASSERT_EQ(on_a.size(), on_b.size());
  for (size_t i = 0; i < on_a.size(); ++i) {
    EXPECT_EQ(on_a[i].id, on_b[i].id);
    EXPECT_EQ(on_a[i].name, on_b[i].name);
  }
  // The removal was the only write to its tombstone, so it wins on both.
  for (const auto& p : on_a) EXPECT_NE(p.id.to_string(), kId1);
  EXPECT_EQ(on_a.size(), 2u);
}

// Here both replicas write removed concurrently: a clears it, while b clears and then sets it. The
// test requires only that both sides agree after merging, not which write wins.
TEST(ClientDoc, ConcurrentRemoveAndReAddPickTheSameWinner) {
  vd::Document a;
  vd::Document b;
  apply_ok(a, add(kId1));
  apply_ok(a, DbAction::RemoveConnection{kId1});
  a.commit();
  b.merge(a);
  apply_ok(a, add(kId1));  // un-removes on a
  apply_ok(b, DbAction::RenameConnection{kId1, "b"});
  apply_ok(b, add(kId1));  // un-removes on b as well
  apply_ok(b, DbAction::RemoveConnection{kId1});
  a.commit();
  b.commit();
  a.merge(b);
  b.merge(a);
  EXPECT_EQ(vd::to_json(a), vd::to_json(b));
  EXPECT_EQ(load_connections(a).size(), load_connections(b).size());
}

TEST(ClientDoc, PasswordNeverReachesTheDocumentDirectory) {
  TempDir dir;
  const std::string password = "pw-Zq8!never-stored";
  ConnectionProfile profile = new_profile("Prod", EngineKind::PostgreSQL);
  profile.password = password;
  profile.user = "admin";
  {
    auto store = vorn_ui::persist::Store::open_dir(dir.path() / "doc");
    ASSERT_TRUE(store) << store.error();
    vorn_actions::ActionHost host((*store)->doc());
    // Dispatch must print nothing to stderr. The history entry must carry the "Add connection"
    // description and the "Database" source name.
    testing::internal::CaptureStderr();
    dispatch_db_action(host, add_connection_action(profile));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(host.history().size(), 1u);
    EXPECT_EQ(host.history()[0].context.description, "Add connection");
    EXPECT_EQ(host.history()[0].context.source_name, "Database");
    ASSERT_TRUE((*store)->flush());
  }
  auto reloaded = vorn_ui::persist::load_dir(dir.path() / "doc");
  ASSERT_TRUE(reloaded) << reloaded.error();
  const auto loaded = load_connections(*reloaded);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].id, profile.id);
  EXPECT_EQ(loaded[0].user, "admin");
  EXPECT_EQ(loaded[0].password, "");

  // Every stored file must lack the password yet contain the user name. That shows the entry's
  // text is readable in each file, so the password's absence means something.
  size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    if (!e.is_regular_file()) continue;
    ++files;
    const std::string bytes = vorn_test::read_file(e.path());
    EXPECT_EQ(bytes.find(password), std::string::npos) << e.path();
    EXPECT_NE(bytes.find("admin"), std::string::npos) << "the entry itself is in " << e.path();
  }
  EXPECT_GT(files, 0u);
}

// The registry routes by type name to the action decoder, which rejects operation variants such as
// RunQuery. Each action's context carries a per-variant description and DESKTOP_ID, which ends in
// ".Database".
TEST(PersistedAction, DecodesThroughTheRegistryAndDescribesItself) {
  vorn_actions::ActionRegistry registry;
  register_db_action_decoder(registry);
  const DbAction action = DbAction::SaveQuery{kId1, "Q", "SELECT 1"};
  auto decoded = registry.decode(encode(action));
  ASSERT_TRUE(decoded) << decoded.error().message;
  ASSERT_EQ((*decoded)->type_name(), "db_client.action");
  EXPECT_EQ(static_cast<const PersistedDbAction&>(**decoded).action(), action);

  auto bad = registry.decode({"db_client.action", R"({"RunQuery":["c"]})"});
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message.find("unknown variant `RunQuery`"), std::string::npos);

  const std::pair<DbAction, std::string> descriptions[] = {
      {add(kId1), "Add connection"},
      {DbAction::RemoveConnection{kId1}, "Remove connection"},
      {DbAction::RenameConnection{kId1, "x"}, "Rename connection"},
      {DbAction::SaveQuery{kId1, "x", "y"}, "Save query"},
      {DbAction::RemoveQuery{kId1}, "Remove query"},
  };
  for (const auto& [a, text] : descriptions) {
    const auto ctx = db_action_context(a);
    EXPECT_EQ(ctx.description, text);
    EXPECT_EQ(ctx.source_id, DESKTOP_ID);
    EXPECT_TRUE(ctx.source_id.ends_with(".Database"));
  }
}

}  // namespace
}  // namespace db_client
