#include "core/sample.h"

#include <gtest/gtest.h>

namespace db_client {
namespace {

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

TEST(Sample, DemonstrationProfiles) {
  ConnectionProfile a = analytics_profile();
  EXPECT_EQ(a.name, "Analytics \u00B7 prod");
  EXPECT_EQ(a.engine, EngineKind::PostgreSQL);
  EXPECT_EQ(a.port, 5432);
  EXPECT_EQ(a.database, "analytics");
  EXPECT_EQ(a.user, "reader");
  EXPECT_TRUE(a.host.ends_with(".example.com"));
  ConnectionProfile s = shop_profile();
  EXPECT_EQ(s.name, "Shop \u00B7 staging");
  EXPECT_EQ(s.engine, EngineKind::MySQL);
  EXPECT_EQ(s.port, 3306);
  EXPECT_EQ(s.database, "shop");
  EXPECT_EQ(s.user, "app");
  EXPECT_TRUE(s.host.ends_with(".example.com"));
  for (const auto& p : {a, s}) EXPECT_FALSE(p.is_sample || p.connected || p.id.is_nil());
}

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
