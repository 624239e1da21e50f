/*
 * Tests the built-in sample and demonstration connection profiles and the exact byte lengths of
 * the sample query, snippets and destructive example statements.
 */
#include "core/sample.h"

#include <gtest/gtest.h>

namespace db_client {
namespace {

// The name is 17 bytes because the middle dot takes two bytes in UTF-8: 7 + 2 + 8. The sample
// starts connected, in memory and without credentials, and each call returns a fresh id.
TEST(Sample, ProfileFields) {
  ConnectionProfile p = sample_profile();
  EXPECT_EQ(p.name, "Sample \u00B7 chinook");
  EXPECT_EQ(p.name.size(), 17u);
  EXPECT_EQ(p.database, "main");
  EXPECT_EQ(p.file_path, ":memory:");
  EXPECT_TRUE(p.host.empty() && p.user.empty() && p.password.empty());
  EXPECT_EQ(p.port, 0);
  EXPECT_EQ(p.engine, EngineKind::SQLite);
  EXPECT_TRUE(p.is_sample);
  EXPECT_TRUE(p.connected);
  EXPECT_EQ(target_text(p), "in-memory");
  EXPECT_NE(sample_profile().id, p.id);
}

// Demonstration profiles point at example.com hosts. They start unconnected, are not samples and
// carry non-nil ids.
TEST(Sample, DemonstrationProfiles) {
  struct Case {
    ConnectionProfile got;
    std::string_view name;
    EngineKind engine;
    uint16_t port;
    std::string_view database;
    std::string_view user;
  };
  const Case cases[] = {
      {analytics_profile(), "Analytics \u00B7 prod", EngineKind::PostgreSQL, 5432, "analytics",
       "reader"},
      {shop_profile(), "Shop \u00B7 staging", EngineKind::MySQL, 3306, "shop", "app"},
  };
  for (const Case& c : cases) {
    const ConnectionProfile& p = c.got;
    EXPECT_EQ(p.name, c.name);
    EXPECT_EQ(p.engine, c.engine);
    EXPECT_EQ(p.port, c.port);
    EXPECT_EQ(p.database, c.database);
    EXPECT_EQ(p.user, c.user);
    EXPECT_TRUE(p.host.ends_with(".example.com")) << p.host;
    EXPECT_FALSE(p.is_sample || p.connected || p.id.is_nil()) << p.name;
  }
}

// Byte lengths and snippet order are pinned, so any edit to a sample text must update these
// numbers. The query has no trailing newline.
TEST(Sample, TextsHaveTheirExactLengths) {
  EXPECT_EQ(sample_query().size(), 158u);
  EXPECT_FALSE(sample_query().ends_with("\n"));
  struct Row {
    const char* name;
    size_t bytes;
  };
  const Row expected[] = {{"Top tracks by price", 89},
                          {"Albums with artist", 141},
                          {"Revenue by customer", 248},
                          {"Catalog view", 98},
                          {"Tracks per genre", 139}};
  auto snippets = sample_snippets();
  ASSERT_EQ(snippets.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(snippets[i].name, expected[i].name);
    EXPECT_EQ(snippets[i].sql.size(), expected[i].bytes) << expected[i].name;
  }
  EXPECT_EQ(sample_drop_statement(), "DROP TABLE albums;");
  EXPECT_EQ(sample_delete_statement(), "DELETE FROM tracks");
}

}  // namespace
}  // namespace db_client
