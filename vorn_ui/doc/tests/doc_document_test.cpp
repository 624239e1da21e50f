// One replica: every operation, its refusals, the change encoding, the JSON view.
#include <gtest/gtest.h>

#include "vorn_ui/doc.h"

namespace vorn_ui::doc {
namespace {

// Each Scalar alternative is stored under its own key and read back with the same variant index,
// so, for example, a uint64 does not come back as an int64.
TEST(DocDocument, MapPutGetDeleteAndStrictKinds) {
  Document d;
  struct Case {
    const char* key;
    Scalar value;
  };
  const Case cases[] = {
      {"null", Null{}},
      {"str", std::string("héllo")},
      {"neg", std::int64_t(-5)},
      {"big", std::uint64_t(1) << 63},
      {"f", 2.5},
      {"yes", true},
      {"no", false},
  };
  for (const auto& c : cases) ASSERT_TRUE(d.put(ROOT, c.key, c.value)) << c.key;
  for (const auto& c : cases) {
    auto v = d.get(ROOT, c.key);
    ASSERT_TRUE(v) << c.key;
    EXPECT_EQ(v->index(), c.value.index()) << c.key;
  }
  EXPECT_EQ(*as_string(d.get(ROOT, "str")), "héllo");
  EXPECT_EQ(std::get<std::int64_t>(*d.get(ROOT, "neg")), -5);
  EXPECT_EQ(std::get<std::uint64_t>(*d.get(ROOT, "big")), std::uint64_t(1) << 63);
  EXPECT_EQ(as_bool(d.get(ROOT, "no")), false);
  // Strict accessors: a string is not a bool, a bool not a string.
  EXPECT_EQ(as_bool(d.get(ROOT, "str")), std::nullopt);
  EXPECT_EQ(as_string(d.get(ROOT, "yes")), nullptr);
  // Seven keys, one per case.
  EXPECT_EQ(d.length(ROOT), 7u);

  // Putting to an existing key replaces both value and kind: the string becomes an int64.
  ASSERT_TRUE(d.put(ROOT, "str", std::int64_t(1)));
  EXPECT_EQ(std::get<std::int64_t>(*d.get(ROOT, "str")), 1);
  ASSERT_TRUE(d.delete_key(ROOT, "str"));
  EXPECT_FALSE(d.get(ROOT, "str"));
  // Deleting an absent key is not an error.
  EXPECT_TRUE(d.delete_key(ROOT, "never-there"));
  // Keys come back in byte order with "str" gone; "no" sorts before "null" because 'o' < 'u'.
  EXPECT_EQ(d.keys(ROOT), (std::vector<std::string>{"big", "f", "neg", "no", "null", "yes"}));
}

TEST(DocDocument, ObjectsUnderKeysAndInLists) {
  Document d;
  auto conns = d.put_object(ROOT, "connections", ObjKind::List);
  ASSERT_TRUE(conns);
  EXPECT_EQ(d.kind(*conns), ObjKind::List);
  EXPECT_EQ(as_object(d.get(ROOT, "connections"), ObjKind::List), *conns);
  EXPECT_EQ(as_object(d.get(ROOT, "connections"), ObjKind::Map), std::nullopt);

  // Inserting at 0 twice pushes the first-inserted map to index 1. Index 2 then equals the length,
  // so the table appends, and so does the scalar at 3.
  auto second = d.insert_object(*conns, 0, ObjKind::Map);
  auto first = d.insert_object(*conns, 0, ObjKind::Map);
  auto table = d.insert_object(*conns, 2, ObjKind::Table);
  ASSERT_TRUE(first && second && table);
  ASSERT_TRUE(d.insert(*conns, 3, std::string("scalar")));
  EXPECT_EQ(d.length(*conns), 4u);
  EXPECT_EQ(as_object(d.get(*conns, 0), ObjKind::Map), *first);
  EXPECT_EQ(as_object(d.get(*conns, 1), ObjKind::Map), *second);
  EXPECT_EQ(as_object(d.get(*conns, 2), ObjKind::Table), *table);
  EXPECT_EQ(*as_string(d.get(*conns, 3)), "scalar");
  // An index equal to the length reads nothing.
  EXPECT_FALSE(d.get(*conns, 4));

  ASSERT_TRUE(d.put(*first, "name", std::string("a")));
  ASSERT_TRUE(d.put(*table, "row1", std::int64_t(7)));
  EXPECT_EQ(std::get<std::int64_t>(*d.get(*table, "row1")), 7);

  // Removing index 1 shifts the table from 2 down to 1.
  ASSERT_TRUE(d.delete_at(*conns, 1));
  EXPECT_EQ(d.length(*conns), 3u);
  EXPECT_EQ(as_object(d.get(*conns, 1), ObjKind::Table), *table);

  // Creating under a key replaces what was there.
  ASSERT_TRUE(d.put(ROOT, "editor", std::string("oops")));
  auto editor = d.put_object(ROOT, "editor", ObjKind::Map);
  ASSERT_TRUE(editor);
  EXPECT_EQ(as_object(d.get(ROOT, "editor"), ObjKind::Map), *editor);
  EXPECT_EQ(d.length(*editor), 0u);
}

// Each refused call yields a non-empty error message, and the unchanged version shows that no
// refusal left a partial change behind.
TEST(DocDocument, RefusalsLeaveTheDocumentAlone) {
  Document d;
  auto list = *d.put_object(ROOT, "l", ObjKind::List);
  auto text = *d.put_object(ROOT, "t", ObjKind::Text);
  // An id never created in this document.
  ObjId unknown{9999, 0};
  auto before = d.version();
  struct Case {
    const char* what;
    std::string error;
  };
  const Case cases[] = {
      {"put on list", d.put(list, "k", true).error()},
      {"put on unknown", d.put(unknown, "k", true).error()},
      {"put_object on text", d.put_object(text, "k", ObjKind::Map).error()},
      {"insert past end", d.insert(list, 1, true).error()},
      {"insert into map", d.insert(ROOT, 0, true).error()},
      {"insert_object into text", d.insert_object(text, 0, ObjKind::Map).error()},
      {"delete_at past end", d.delete_at(list, 0).error()},
      {"splice on list", d.splice_text(list, 0, 0, "x").error()},
      {"splice past end", d.splice_text(text, 1, 0, "x").error()},
      {"delete past end", d.splice_text(text, 0, 1, "").error()},
      {"bad utf-8", d.splice_text(text, 0, 0, "\xff").error()},
      {"overlong utf-8", d.splice_text(text, 0, 0, "\xc0\xaf").error()},
      {"surrogate", d.splice_text(text, 0, 0, "\xed\xa0\x80").error()},
  };
  // Insert at index 1 of the empty list fails although index 0 would succeed, and invalid UTF-8
  // refuses the whole splice.
  for (const auto& c : cases) EXPECT_FALSE(c.error.empty()) << c.what;
  EXPECT_EQ(d.version(), before);
  EXPECT_EQ(d.text(text), "");
  EXPECT_EQ(d.length(list), 0u);
}

// Positions and lengths count code points, not bytes: "héllo wörld" is 11 although é and ö take
// two bytes each. Deleting 5 at 6 removes "wörld" and inserts two code points. Dropping the h
// leaves 7 code points, so position 7 appends the "!".
TEST(DocDocument, TextSplicesCountCodePoints) {
  Document d;
  auto t = *d.put_object(ROOT, "t", ObjKind::Text);
  ASSERT_TRUE(d.splice_text(t, 0, 0, "héllo wörld"));
  EXPECT_EQ(d.length(t), 11u);
  ASSERT_TRUE(d.splice_text(t, 6, 5, "€🙂"));
  EXPECT_EQ(d.text(t), "héllo €🙂");
  ASSERT_TRUE(d.splice_text(t, 0, 1, ""));
  ASSERT_TRUE(d.splice_text(t, 7, 0, "!"));
  EXPECT_EQ(d.text(t), "éllo €🙂!");
  // A non-text object reads as empty text.
  EXPECT_EQ(d.text(ROOT), "");
}

// Each XY replacement grows the text by one, from 5000 to 5300. Positions step by 7919 modulo the
// current size: i = 1 gives 7919 % 5001 = 2918.
TEST(DocDocument, LongTextAcrossManyChunks) {
  // Enough characters to split the sequence many times; check index lookups both ways.
  Document d;
  auto t = *d.put_object(ROOT, "t", ObjKind::Text);
  std::string expect;
  for (int i = 0; i < 5000; ++i) {
    char c = char('a' + i % 26);
    ASSERT_TRUE(d.splice_text(t, expect.size(), 0, std::string(1, c)));
    expect.push_back(c);
  }
  for (int i = 0; i < 300; ++i) {
    std::size_t pos = (std::size_t(i) * 7919) % expect.size();
    ASSERT_TRUE(d.splice_text(t, pos, 1, "XY"));
    expect.replace(pos, 1, "XY");
  }
  EXPECT_EQ(d.text(t), expect);
  EXPECT_EQ(d.length(t), expect.size());
}

TEST(DocDocument, CommitSealsChangesWithHeadsAndCanonicalBytes) {
  Document d;
  // With nothing pending, commit returns no hash and heads stay empty.
  EXPECT_FALSE(d.commit());
  EXPECT_TRUE(d.heads().empty());
  ASSERT_TRUE(d.put(ROOT, "a", std::int64_t(1)));
  EXPECT_TRUE(d.has_uncommitted());
  auto h1 = d.commit();
  ASSERT_TRUE(h1);
  EXPECT_FALSE(d.has_uncommitted());
  EXPECT_EQ(d.heads(), std::vector<ChangeHash>{*h1});

  auto t = *d.put_object(ROOT, "t", ObjKind::Text);
  ASSERT_TRUE(d.splice_text(t, 0, 0, "ab"));
  ASSERT_TRUE(d.splice_text(t, 2, 0, "c"));
  auto h2 = d.commit();
  ASSERT_TRUE(h2);
  EXPECT_EQ(d.heads(), std::vector<ChangeHash>{*h2});

  const Change* c = d.change(*h2);
  ASSERT_NE(c, nullptr);
  // seq 2 is this actor's second commit, and its only dependency is the previous head.
  EXPECT_EQ(c->seq, 2u);
  EXPECT_EQ(c->deps, std::vector<ChangeHash>{*h1});
  EXPECT_EQ(c->actor, d.actor());
  EXPECT_EQ(c->op_count, 4u);  // the object and three characters
  // Decoding the stored bytes must reproduce the same hash, deps and start_op.
  auto decoded = decode_change(c->bytes);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->hash, c->hash);
  EXPECT_EQ(decoded->deps, c->deps);
  EXPECT_EQ(decoded->start_op, c->start_op);
  // A single head renders as just its hex.
  EXPECT_EQ(heads_text(d.heads()), to_hex(*h2));

  // Every single-byte corruption is either refused or changes the hash.
  for (std::size_t i = 0; i < c->bytes.size(); ++i) {
    auto bad = c->bytes;
    // XOR with 0x5a flips four bits of the byte at each position in turn.
    bad[i] = char(bad[i] ^ 0x5a);
    auto r = decode_change(bad);
    if (r) {
      EXPECT_NE(r->hash, c->hash);
    }
  }
  // The decoder refuses both a trailing extra byte and a missing last byte.
  EXPECT_FALSE(decode_change(c->bytes + "x"));
  EXPECT_FALSE(decode_change(c->bytes.substr(0, c->bytes.size() - 1)));
}

// The splice keeps the longest common prefix, then the longest common suffix of the rest. For
// "select 1 from t" to "select 12 from t" the prefix is the 8 characters "select 1", so "2" is
// inserted at 8 and nothing is deleted.
TEST(DocDocument, SpliceTextDiffedMakesTheMinimalSplice) {
  struct Case {
    std::string from, to;
    std::size_t pos, del;
    std::string ins;
  };
  const Case cases[] = {
      {"select 1", "select 1", 0, 0, ""},
      {"", "abc", 0, 0, "abc"},
      {"abc", "", 0, 3, ""},
      {"select 1 from t", "select 12 from t", 8, 0, "2"},
      {"select 1 from t", "select 2 from t", 7, 1, "2"},
      {"aaaa", "aaa", 3, 1, ""},  // repeated characters: prefix wins
      {"héllo", "hällo", 1, 1, "ä"},
      {"ab🙂cd", "ab🙃cd", 2, 1, "🙃"},
      {"abc", "xabcx", 0, 3, "xabcx"},  // no common prefix or suffix
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    Document d;
    auto t = *d.put_object(ROOT, "t", ObjKind::Text);
    ASSERT_TRUE(d.splice_text(t, 0, 0, c.from));
    d.commit();
    auto old_len = d.length(t);
    // A cursor after every character tells which characters survived.
    std::vector<Cursor> after;
    // after[i] is made at position i + 1, just after character i, so its later position tells
    // where that character went.
    for (std::size_t p = 1; p <= old_len; ++p) after.push_back(d.cursor(t, p));
    ASSERT_TRUE(splice_text_diffed(d, t, c.to));
    EXPECT_EQ(d.text(t), c.to);
    // The new length is old - del + ins, so ins = new + del - old. For "abc" to "xabcx": 5 + 3 - 3
    // = 5.
    auto ins_len = d.length(t) + c.del - old_len;
    for (std::size_t i = 0; i < old_len; ++i) {
      auto pos = d.cursor_position(t, after[i]);
      if (i < c.pos) {
        EXPECT_EQ(pos, i + 1) << "kept prefix character " << i;
      } else if (i >= c.pos + c.del) {
        // A kept suffix character shifts by the inserted count minus the deleted count.
        EXPECT_EQ(pos, i + 1 - c.del + ins_len) << "kept suffix character " << i;
      }
    }
    auto h = d.commit();
    std::uint64_t ops = h ? d.change(*h)->op_count : 0;
    // Ops equal deleted plus inserted code points. An unchanged text commits nothing, so h is
    // empty and ops is 0.
    EXPECT_EQ(ops, c.del + ins_len);
  }
  Document d;
  // The root is a map, not text, so it is refused; so is an invalid UTF-8 target.
  EXPECT_FALSE(splice_text_diffed(d, ROOT, "x"));
  auto t = *d.put_object(ROOT, "t", ObjKind::Text);
  EXPECT_FALSE(splice_text_diffed(d, t, "\xff"));
}

TEST(DocDocument, CursorsFollowTheirCharacter) {
  Document d;
  auto t = *d.put_object(ROOT, "t", ObjKind::Text);
  ASSERT_TRUE(d.splice_text(t, 0, 0, "hello world"));
  auto at_w = d.cursor(t, 6);
  auto start = d.cursor(t, 0);
  ASSERT_TRUE(d.splice_text(t, 0, 0, ">> "));
  // Inserting three characters in front moves the cursor from 6 to 9, while the cursor made at 0
  // stays at 0.
  EXPECT_EQ(d.cursor_position(t, at_w), 9u);
  EXPECT_EQ(d.cursor_position(t, start), 0u);
  ASSERT_TRUE(d.splice_text(t, 7, 2, ""));  // deletes "o " before the cursor
  // Deleting two characters before it brings it from 9 back to 7.
  EXPECT_EQ(d.cursor_position(t, at_w), 7u);
  // A cursor asked about an object other than its own gives no position.
  EXPECT_EQ(d.cursor_position(ROOT, at_w), std::nullopt);
}

TEST(DocDocument, JsonViewOfTheDocument) {
  Document d;
  auto conns = *d.put_object(ROOT, "connections", ObjKind::List);
  auto c = *d.insert_object(conns, 0, ObjKind::Map);
  ASSERT_TRUE(d.put(c, "name", std::string("q\"uote\n")));
  ASSERT_TRUE(d.put(c, "port", std::int64_t(5432)));
  ASSERT_TRUE(d.put(c, "removed", false));
  auto editor = *d.put_object(ROOT, "editor", ObjKind::Map);
  auto sql = *d.put_object(editor, "sql", ObjKind::Text);
  ASSERT_TRUE(d.splice_text(sql, 0, 0, "select 1"));
  ASSERT_TRUE(d.put(ROOT, "nothing", Null{}));
  // Map keys appear in sorted order, the quote and newline in the string are escaped, the Text
  // object renders as a JSON string and Null as null.
  EXPECT_EQ(to_json(d, 0), R"({"connections":[{"name":"q\"uote\n","port":5432,"removed":false}],)"
                           R"("editor":{"sql":"select 1"},"nothing":null})");
}

}  // namespace
}  // namespace vorn_ui::doc
