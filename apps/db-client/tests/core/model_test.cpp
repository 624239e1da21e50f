/*
 * Tests the core model: random v4 Uuid generation and canonical parsing, the engine text, label
 * and default port tables, new_profile defaults, and target_text summaries for server and SQLite
 * profiles.
 */
#include "core/model.h"

#include <gtest/gtest.h>

#include <set>

namespace db_client {
namespace {

// For 100 fresh ids, checks the 36-character text, the version nibble '4' at index 14, and the
// variant character 8, 9, a or b at index 19. It also checks that parse round-trips and that no
// two ids repeat.
TEST(Uuid, NewV4HasVersionAndVariantAndRoundTrips) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    Uuid id = Uuid::new_v4();
    std::string text = id.to_string();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    EXPECT_EQ(Uuid::parse(text), id);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 100u);
}

// Uppercase hex and the 32-digit form without dashes are both accepted, and to_string always
// prints lowercase with dashes. Braces, other separators, non-hex digits and short text are all
// refused.
TEST(Uuid, ParseAcceptsCanonicalFormsOnly) {
  auto upper = Uuid::parse("0123ABCD-4567-489A-BCDE-F0123456789A");
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->to_string(), "0123abcd-4567-489a-bcde-f0123456789a");
  EXPECT_EQ(Uuid::parse("0123abcd4567489abcdef0123456789a"), upper);
  for (const char* bad :
       {"", "0123abcd-4567-489a-bcde-f0123456789", "0123abcd_4567-489a-bcde-f0123456789a",
        "0123abcd-4567-489a-bcde-f0123456789g", "{0123abcd-4567-489a-bcde-f0123456789a}"})
    EXPECT_FALSE(Uuid::parse(bad)) << bad;
  EXPECT_TRUE(Uuid{}.is_nil());
  EXPECT_FALSE(Uuid::new_v4().is_nil());
}

// SQLite's default port is 0. Every new profile starts on localhost with empty credentials,
// unconnected and not a sample.
TEST(Engine, TextsLabelsAndPorts) {
  struct Row {
    EngineKind engine;
    const char* text;
    const char* label;
    uint16_t port;
  };
  for (auto [engine, text, label, port] :
       {Row{EngineKind::SQLite, "sqlite", "SQLite", 0},
        Row{EngineKind::PostgreSQL, "postgres", "PostgreSQL", 5432},
        Row{EngineKind::MySQL, "mysql", "MySQL", 3306}}) {
    EXPECT_EQ(engine_text(engine), text);
    EXPECT_EQ(engine_label(engine), label);
    EXPECT_EQ(default_port(engine), port);
    EXPECT_EQ(engine_from_text(text), engine);
    ConnectionProfile p = new_profile("x", engine);
    EXPECT_EQ(p.port, port);
    EXPECT_EQ(p.host, "localhost");
    EXPECT_EQ(p.name, "x");
    EXPECT_TRUE(p.database.empty() && p.user.empty() && p.password.empty() && p.file_path.empty());
    EXPECT_FALSE(p.connected || p.is_sample);
    EXPECT_EQ(p.engine, engine);
  }
}

// Only the exact lowercase texts map to SQLite or MySQL. Any other text, including wrong case or
// extra spaces, gives PostgreSQL.
TEST(Engine, FromTextFallsBackToPostgres) {
  for (const char* text : {"postgres", "MySQL", "SQLITE", "", "oracle", "mysql ", " sqlite"})
    EXPECT_EQ(engine_from_text(text), EngineKind::PostgreSQL) << text;
}

// Server engines print host:port/database even when the database is empty. SQLite ignores host and
// database: ":memory:" prints in-memory, an empty path prints no file, and any other path is
// printed verbatim.
TEST(Profile, TargetText) {
  ConnectionProfile pg = new_profile("p", EngineKind::PostgreSQL);
  pg.host = "h";
  pg.database = "d";
  EXPECT_EQ(target_text(pg), "h:5432/d");
  pg.database.clear();
  EXPECT_EQ(target_text(pg), "h:5432/");
  ConnectionProfile my = new_profile("m", EngineKind::MySQL);
  my.port = 3307;
  my.database = "shop";
  EXPECT_EQ(target_text(my), "localhost:3307/shop");

  ConnectionProfile lite = new_profile("s", EngineKind::SQLite);
  lite.host = "h";
  lite.database = "d";
  lite.file_path = ":memory:";
  EXPECT_EQ(target_text(lite), "in-memory");
  lite.file_path = "";
  EXPECT_EQ(target_text(lite), "no file");
  lite.file_path = "/tmp/a b.db";
  EXPECT_EQ(target_text(lite), "/tmp/a b.db");
}

TEST(Profile, NewProfilesHaveDistinctIds) {
  EXPECT_NE(new_profile("a", EngineKind::SQLite).id, new_profile("a", EngineKind::SQLite).id);
}

}  // namespace
}  // namespace db_client
