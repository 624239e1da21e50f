/*
 * Tests for the search layer: text normalisation, token and gram extraction, decoding a result's
 * action address, and the catalog's publication, paging, ranking, typo tolerance and concurrent
 * use. Each catalog test publishes documents built by `doc` and reads results back through
 * `titles`, so most checks compare title lists in rank order. A publication either replaces the
 * whole index and advances the generation, or is refused and leaves the old index answering
 * queries. Paging cursors are tied to the query text and to the generation they came from.
 */
#include "vorn_ui/search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>

namespace vorn_ui {
namespace {

// Builds a document whose result command addresses the same id with action "open", which is what
// the catalog requires of every document; the title falls back to the search text when none is
// given.
SearchDocument doc(std::string id, std::string text, std::string title = {}) {
  SearchResult r;
  r.title = title.empty() ? text : std::move(title);
  r.section = "Database";
  r.command = vorn_actions::action_command({id, "open"});
  return SearchDocument{std::move(id), std::move(text), std::move(r)};
}

// Reads only the first page (empty cursor, up to 50 results); a failed query is recorded as a test
// failure and yields an empty list instead of aborting the test.
std::vector<std::string> titles(const SearchCatalog& catalog, std::string_view text,
                                size_t limit = 50) {
  auto page = catalog.query_page(text, "", limit);
  EXPECT_TRUE(page) << page.error();
  std::vector<std::string> out;
  if (page) {
    for (const auto& r : page->results) out.push_back(r.title);
  }
  return out;
}

TEST(SearchText, NormalisesCaseAccentsAndSpace) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Hello World", "hello world"},
      {"  tabs\tand\n\nnewlines  ", "tabs and newlines"},
      {"Crème Brûlée", "creme brulee"},
      {"ÀÉÎÕÜ àéîõü Çç Ññ", "aeiou aeiou cc nn"},
      {"Straße", "strasse"},
      {"Ærøskøbing Œuvre", "aeroskobing oeuvre"},
      {"Łódź Žižkov Ștefan", "lodz zizkov stefan"},
      {"Cafe\xcc\x81", "cafe"},  // decomposed accent
      {"no\xc2\xa0"
       "break\xe2\x80\x83space",
       "no break space"},  // U+00A0, U+2003
      {"ΑΒΓ Ўжик", "αβγ ўжик"},
      {"bad \xff byte", "bad \xef\xbf\xbd byte"},
      {"", ""},
      {" \t ", ""},
      // A lone accent between spaces or at the end leaves one space, or none.
      {"a \xcc\x81 b \xcc\x81", "a b"},
  };
  // Streaming the input names the failing case.
  for (const auto& [in, want] : cases) EXPECT_EQ(normalize_search_text(in), want) << in;
}

TEST(SearchText, TokensAndGrams) {
  // The dot and the middle dot split tokens, and the second "main" is dropped, so tokens are
  // unique and keep the order of their first appearance.
  EXPECT_EQ(index_tokens("main.albums · integer main"),
            (std::vector<std::string>{"main", "albums", "integer"}));
  // Underscores and commas split words, digits stay inside a token ("q2"), and a one-letter word
  // is still a token.
  EXPECT_EQ(index_tokens("track_id, q2 -- x"),
            (std::vector<std::string>{"track", "id", "q2", "x"}));
  // Accented letters stay part of the token.
  EXPECT_EQ(index_tokens("été"), (std::vector<std::string>{"été"}));
  // Grams are adjacent code-point pairs inside each token, deduplicated: "abab" gives ab, ba, ab,
  // and the repeat is dropped; "c" is too short to give any.
  EXPECT_EQ(index_grams("abab c été"), (std::vector<std::string>{"ab", "ba", "ét", "té"}));
  EXPECT_TRUE(index_grams("a b c").empty());
}

TEST(SearchResultAddress, DecodesActionCommandsOnly) {
  SearchResult r;
  r.command = vorn_actions::action_command({"relation/c/main/albums", "browse"});
  auto a = r.action_address();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->resource_id, "relation/c/main/albums");
  EXPECT_EQ(a->action_name, "browse");
  // Each string is rejected: empty, plain text, and two strings that use control bytes but do not
  // decode as an action command.
  for (std::string bad : {"", "open albums",
                          "\x01"
                          "action\x1fno-slash",
                          "\x01"
                          "other\x1f"
                          "a/b"}) {
    r.command = bad;
    EXPECT_FALSE(r.action_address()) << bad;
  }
}

TEST(SearchCatalog, InvalidPublicationsKeepTheOldIndex) {
  SearchCatalog catalog("Database");
  ASSERT_TRUE(catalog.publish({doc("a", "albums"), doc("b", "artists")}));
  const SearchStats before = catalog.stats();
  EXPECT_EQ(before.generation, 1u);
  EXPECT_EQ(before.documents, 2u);

  SearchDocument foreign = doc("c", "customers");
  foreign.result.command = vorn_actions::action_command({"d", "open"});
  SearchDocument not_action = doc("e", "employees");
  not_action.result.command = "employees";
  // Every case is refused as a whole; the first mixes a valid document with one lacking an id, so
  // a single bad document refuses the whole publication.
  const std::vector<std::pair<std::string, std::vector<SearchDocument>>> cases = {
      {"empty identifier", {doc("x", "x"), doc("", "nothing")}},
      {"command for another identifier", {foreign}},
      {"not an action command", {not_action}},
      {"duplicate identifier", {doc("g", "genres"), doc("g", "genres again")}},
  };
  for (const auto& [what, docs] : cases) {
    auto published = catalog.publish(docs);
    ASSERT_FALSE(published) << what;
    EXPECT_FALSE(published.error().empty()) << what;
    // A refused publication changes neither the generation nor the document count.
    EXPECT_EQ(catalog.stats(), before) << what;
    EXPECT_EQ(titles(catalog, "albums"), std::vector<std::string>{"albums"}) << what;
  }
}

// An unpublished catalog answers queries with no results rather than an error, and an empty
// publication still counts as a generation.
TEST(SearchCatalog, GenerationAdvancesUntilItCannot) {
  SearchCatalog fresh("Database");
  EXPECT_EQ(fresh.generation(), 0u);
  EXPECT_TRUE(titles(fresh, "anything").empty());
  ASSERT_TRUE(fresh.publish({}));
  ASSERT_TRUE(fresh.publish({doc("a", "albums")}));
  EXPECT_EQ(fresh.generation(), 2u);

  // The second constructor argument is the starting generation: one publication reaches the
  // maximum, and the next is refused because the generation cannot advance, leaving the earlier
  // index in place.
  SearchCatalog old("Database", std::numeric_limits<uint64_t>::max() - 1);
  ASSERT_TRUE(old.publish({doc("a", "albums")}));
  auto refused = old.publish({doc("b", "artists")});
  ASSERT_FALSE(refused);
  EXPECT_EQ(old.generation(), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(titles(old, "a"), std::vector<std::string>{"albums"});
}

// 25 matches with a limit of 10 come back as pages of 10, 10 and 5, so three pages.
TEST(SearchCatalog, PagesCoverEveryResultOnceAndCursorsExpire) {
  SearchCatalog catalog("Database");
  std::vector<SearchDocument> docs;
  for (int i = 0; i < 25; ++i)
    docs.push_back(doc("t" + std::to_string(i), "table " + std::to_string(i)));
  ASSERT_TRUE(catalog.publish(docs));

  std::vector<std::string> seen;
  std::string cursor;
  int pages = 0;
  do {
    auto page = catalog.query_page("table", cursor, 10);
    ASSERT_TRUE(page) << page.error();
    ASSERT_LE(page->results.size(), 10u);
    for (auto& r : page->results) seen.push_back(r.title);
    // The last page has no next cursor, which ends the loop.
    cursor = page->next_cursor.value_or("");
    if (!cursor.empty()) {
      EXPECT_TRUE(catalog.cursor_is_current(cursor));
    }
    ++pages;
  } while (!cursor.empty());
  EXPECT_EQ(pages, 3);
  ASSERT_EQ(seen.size(), 25u);
  // Each title exactly once means no page repeats or skips a result.
  for (int i = 0; i < 25; ++i)
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "table " + std::to_string(i)), 1);

  auto first = catalog.query_page("table", "", 10);
  const std::string stale = *first->next_cursor;
  // A cursor is only accepted for the query text it was issued for.
  EXPECT_FALSE(catalog.query_page("other", stale, 10)) << "a cursor belongs to its own text";
  // Republishing the same documents still advances the generation, so the earlier cursor goes
  // stale.
  ASSERT_TRUE(catalog.publish(docs));
  EXPECT_FALSE(catalog.cursor_is_current(stale));
  EXPECT_FALSE(catalog.query_page("table", stale, 10));
  // Malformed cursors are refused both by the check and by the query.
  for (std::string bad : {"x", "1:2", "1:2:3:4", "-1:0:0"}) {
    EXPECT_FALSE(catalog.cursor_is_current(bad)) << bad;
    EXPECT_FALSE(catalog.query_page("table", bad, 10)) << bad;
  }

  // Limits: none asked, more than exist, exactly all.
  auto none = catalog.query_page("table", "", 0);
  EXPECT_TRUE(none->results.empty());
  EXPECT_FALSE(none->next_cursor);
  auto all = catalog.query_page("table", "", 1000);
  EXPECT_EQ(all->results.size(), 25u);
  EXPECT_FALSE(all->next_cursor);
  auto exact = catalog.query_page("table", "", 25);
  EXPECT_EQ(exact->results.size(), 25u);
  EXPECT_FALSE(exact->next_cursor);
}

// Ranking for "play": whole-token matches (4, 5) come first, with the shorter title "play it"
// ahead; prefix matches follow, with the two "plays" in publication order before the longer
// "playlist_track"; "display settings" matches only through grams, and "unrelated" does not match
// at all.
TEST(SearchCatalog, RanksWholeAndPrefixBeforeGramsThenShortTitlesThenOrder) {
  SearchCatalog catalog("Database");
  ASSERT_TRUE(catalog.publish({
      doc("1", "main playlist_track", "playlist_track"),  // prefix "play"
      doc("2", "display settings", "display settings"),   // inner substring only
      doc("3", "plays", "plays"),                         // prefix, shorter title
      doc("4", "play", "play music now"),                 // whole token, long title
      doc("5", "play", "play it"),                        // whole token
      doc("6", "unrelated", "unrelated"),
      doc("7", "plays", "plays"),  // same rank as 3: publication order decides
  }));
  EXPECT_EQ(titles(catalog, "PLAY"),
            (std::vector<std::string>{"play it", "play music now", "plays", "plays",
                                      "playlist_track", "display settings"}));
  // Every query token must match; accents and case never matter.
  EXPECT_EQ(titles(catalog, "Plây  MAIN"), std::vector<std::string>{"playlist_track"});
  EXPECT_TRUE(titles(catalog, "play nowhere").empty());
  // Nothing typed lists everything as published.
  EXPECT_EQ(titles(catalog, "  ").size(), 7u);
}

// Columns carry their table's name in their search text and have shorter titles; the table the
// query names still comes first.
TEST(SearchCatalog, ResultsTheQueryNamesComeBeforeThoseOnlyInTheirContext) {
  // "orders" ranks the table titled "orders" first, then "orders_id" whose title starts with the
  // word; columns that mention "orders" only in their text come last, and the tracks rows do not
  // match.
  SearchCatalog catalog("Database");
  ASSERT_TRUE(catalog.publish({
      doc("c1", "public orders id integer", "id"),
      doc("c2", "public orders total numeric", "total"),
      doc("t1", "public orders Table", "orders"),
      doc("c3", "public order_lines orders_id integer", "orders_id"),
      doc("t2", "public tracks Table", "tracks"),
      doc("c4", "public tracks name text", "name"),
  }));
  EXPECT_EQ(titles(catalog, "orders"),
            (std::vector<std::string>{"orders", "orders_id", "id", "total"}));
  // The prefix "tra" puts the table titled "tracks" ahead of its column, whose text alone contains
  // "tracks".
  EXPECT_EQ(titles(catalog, "tra"), (std::vector<std::string>{"tracks", "name"}));
  // Every token must be named by the title for it to count: here only the column is.
  EXPECT_EQ(titles(catalog, "orders total"), std::vector<std::string>{"total"});
}

// Words of five or more letters tolerate one missing, extra, wrong or swapped letter; shorter
// words and double typos find nothing, while plain prefixes always match.
TEST(SearchCatalog, FindsOneTypoInWordsOfFiveOrMore) {
  SearchCatalog catalog("Database");
  ASSERT_TRUE(catalog.publish({doc("1", "customers"), doc("2", "track"), doc("3", "invoice_lines"),
                               doc("4", "album"), doc("5", "genre")}));
  const std::vector<std::pair<std::string, std::string>> found = {
      {"customrs", "customers"},    // missing letter
      {"custommers", "customers"},  // extra letter
      {"cuzt", ""},                 // too short to forgive
      {"trxck", "track"},           // wrong letter, five letters
      {"tarck", "track"},           // swapped neighbours
      {"invoise", "invoice_lines"},
      {"custo", "customers"},   // plain prefix
      {"cusotm", "customers"},  // swap inside a prefix
      {"albmu", "album"},
      {"alb", "album"},
      {"genra", "genre"},
      {"gnre", ""},   // four letters: no typo allowance
      {"trxxk", ""},  // two typos
  };
  // An empty expectation means the query must find nothing.
  for (const auto& [query, want] : found) {
    const auto got = titles(catalog, query);
    if (want.empty()) {
      EXPECT_TRUE(got.empty()) << query << " found " << (got.empty() ? "" : got[0]);
    } else {
      EXPECT_EQ(got, std::vector<std::string>{want}) << query;
    }
  }
}

// All 200 documents of a generation share the title "gen g", so a page drawing on two publications
// would show two different titles.
TEST(SearchCatalog, QueriesDuringPublicationSeeOneWholeIndex) {
  SearchCatalog catalog("Database");
  auto generation_docs = [](int g) {
    std::vector<SearchDocument> docs;
    for (int i = 0; i < 200; ++i) {
      docs.push_back(doc("d" + std::to_string(i), "table entry " + std::to_string(i),
                         "gen " + std::to_string(g)));
    }
    return docs;
  };
  ASSERT_TRUE(catalog.publish(generation_docs(0)));
  std::atomic<bool> done{false};
  std::atomic<int> mixed{0};
  std::atomic<int> queries{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      while (!done.load()) {
        // A limit of 256 holds all 200 matches on one page.
        auto page = catalog.query_page("entry", "", 256);
        if (!page || page->results.size() != 200) {
          ++mixed;
          continue;
        }
        for (const auto& res : page->results) {
          if (res.title != page->results.front().title) ++mixed;
        }
        (void)catalog.stats();
        ++queries;
      }
    });
  }
  // Thirty publications run on this thread while three readers query.
  for (int g = 1; g <= 30; ++g) ASSERT_TRUE(catalog.publish(generation_docs(g)));
  while (queries.load() < 30) std::this_thread::yield();
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(mixed.load(), 0);
  // One initial publication plus 30 more gives 31.
  EXPECT_EQ(catalog.generation(), 31u);
}

}  // namespace
}  // namespace vorn_ui
