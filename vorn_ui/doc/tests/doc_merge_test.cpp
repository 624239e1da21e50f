// Several replicas: conflicts, concurrent sequence edits, order independence, late deps,
// and a randomised convergence check.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "vorn_ui/doc.h"

namespace vorn_ui::doc {
namespace {

// Every byte of the id is n, so distinct n give distinct actors, and the tie-break expectations
// below treat a larger n as the greater actor.
ActorId actor(std::uint8_t n) {
  ActorId a{};
  a.fill(n);
  return a;
}

// Copies out every change the document holds, so a test can replay them into another replica in
// any order it likes.
std::vector<Change> all_changes(const Document& d) {
  std::vector<Change> out;
  for (const auto* c : d.changes()) out.push_back(*c);
  return out;
}

// Replicas count as converged only when both their JSON rendering and their head hashes match; the
// heads also catch histories that differ but render the same.
void expect_same(const Document& a, const Document& b) {
  EXPECT_EQ(to_json(a, 0), to_json(b, 0));
  EXPECT_EQ(a.heads(), b.heads());
}

// A missing or wrongly typed entry records a test failure and returns ROOT, so the caller gets a
// usable id instead of dereferencing an empty optional.
ObjId text_at(const Document& d, std::string_view key) {
  auto t = as_object(d.get(ROOT, key), ObjKind::Text);
  EXPECT_TRUE(t);
  return t.value_or(ROOT);
}

TEST(DocMerge, MapConflictsResolveTheSameOnBothReplicas) {
  Document a(actor(1)), b(actor(2));
  ASSERT_TRUE(a.put(ROOT, "name", std::string("base")));
  a.commit();
  // b starts from a's committed base, so both later puts on "name" are concurrent overwrites of
  // one value.
  b.merge(a);
  // Same counter on both sides: the actor breaks the tie; a later counter wins outright.
  ASSERT_TRUE(a.put(ROOT, "name", std::string("from a")));
  ASSERT_TRUE(b.put(ROOT, "name", std::string("from b")));
  ASSERT_TRUE(a.put(ROOT, "gone", true));
  ASSERT_TRUE(b.put(ROOT, "x", std::int64_t(1)));
  // b writes "x" twice inside one open change; only the later write may survive the merge.
  ASSERT_TRUE(b.put(ROOT, "x", std::int64_t(2)));
  ASSERT_TRUE(b.put(ROOT, "gone", false));
  ASSERT_TRUE(b.delete_key(ROOT, "gone"));
  a.commit();
  b.commit();
  // Merging both ways gives each side the other's change, so both must resolve the conflicts
  // identically.
  a.merge(b);
  b.merge(a);
  expect_same(a, b);
  EXPECT_EQ(*as_string(a.get(ROOT, "name")), "from b");  // actor 2 > actor 1
  EXPECT_FALSE(a.get(ROOT, "gone"));                     // b's delete has the higher counter
  EXPECT_EQ(std::get<std::int64_t>(*a.get(ROOT, "x")), 2);
  EXPECT_EQ(a.heads().size(), 2u);  // two concurrent heads until somebody commits on top
  ASSERT_TRUE(a.put(ROOT, "after", true));
  // This commit follows both concurrent heads, so it becomes the single head; b merged a, so b's
  // heads are exactly those two.
  auto top = a.commit();
  EXPECT_EQ(a.heads(), std::vector<ChangeHash>{*top});
  EXPECT_EQ(a.change(*top)->deps, b.heads());
}

TEST(DocMerge, ConcurrentObjectsUnderOneKeyPickOneWinner) {
  Document a(actor(1)), b(actor(2));
  // Both replicas create a list under "connections" without syncing first. After the merge exactly
  // one list is visible, the one from actor 2, and a's item is not mixed into it.
  auto la = *a.put_object(ROOT, "connections", ObjKind::List);
  ASSERT_TRUE(a.insert(la, 0, std::string("a's")));
  auto lb = *b.put_object(ROOT, "connections", ObjKind::List);
  ASSERT_TRUE(b.insert(lb, 0, std::string("b's")));
  a.merge(b);
  b.merge(a);
  expect_same(a, b);
  auto l = *as_object(a.get(ROOT, "connections"), ObjKind::List);
  EXPECT_EQ(*as_string(a.get(l, 0)), "b's");
}

TEST(DocMerge, ConcurrentInsertsAtOnePositionConverge) {
  // All three replicas insert at index 1 (between "x" and "y") and at offset 1 (inside "[]") from
  // one shared base.
  Document a(actor(1)), b(actor(2)), c(actor(3));
  auto l = *a.put_object(ROOT, "l", ObjKind::List);
  auto t = *a.put_object(ROOT, "t", ObjKind::Text);
  ASSERT_TRUE(a.insert(l, 0, std::string("x")));
  ASSERT_TRUE(a.insert(l, 1, std::string("y")));
  ASSERT_TRUE(a.splice_text(t, 0, 0, "[]"));
  a.commit();
  b.merge(a);
  c.merge(a);
  Document* reps[] = {&a, &b, &c};
  const char* words[] = {"aa", "bbb", "c"};
  for (int i = 0; i < 3; ++i) {
    auto& d = *reps[i];
    auto dl = *as_object(d.get(ROOT, "l"), ObjKind::List);
    ASSERT_TRUE(d.insert(dl, 1, std::string(words[i])));
    ASSERT_TRUE(d.splice_text(text_at(d, "t"), 1, 0, words[i]));
    d.commit();
  }
  // After these merges each replica has seen all three changes: b takes a after a holds
  // everything, and c takes b after b does.
  a.merge(c);
  a.merge(b);
  b.merge(c);
  b.merge(a);
  c.merge(b);
  expect_same(a, b);
  expect_same(b, c);
  auto text = a.text(text_at(a, "t"));
  EXPECT_EQ(text.front(), '[');
  EXPECT_EQ(text.back(), ']');
  // 8 = 2 brackets + "aa" (2) + "bbb" (3) + "c" (1).
  EXPECT_EQ(text.size(), 8u);
  // Each replica's run stays in one piece.
  for (auto w : words) EXPECT_NE(text.find(w), std::string::npos) << text;
  auto al = *as_object(a.get(ROOT, "l"), ObjKind::List);
  // 5 = "x" and "y" plus one insert from each of the three replicas, all landing between them.
  EXPECT_EQ(a.length(al), 5u);
  EXPECT_EQ(*as_string(a.get(al, 0)), "x");
  EXPECT_EQ(*as_string(a.get(al, 4)), "y");
}

TEST(DocMerge, ConcurrentTextEditsBothSurvive) {
  struct Case {
    std::string base, by_a, by_b, merged;
  };
  const Case cases[] = {
      {"select a from t where x = 1", "select a, b from t where x = 1",
       "select a from t where x = 2 order by a", "select a, b from t where x = 2 order by a"},
      {"line1\nline2\n", "line1 edited\nline2\n", "line1\nline2 edited\n",
       "line1 edited\nline2 edited\n"},
      {"abcdef", "af", "abcXYdef", "aXYf"},  // an insert inside a deleted range survives
      {"", "hello", "world", "worldhello"},  // same place: the greater actor goes first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    Document a(actor(1)), b(actor(2));
    auto t = *a.put_object(ROOT, "sql", ObjKind::Text);
    ASSERT_TRUE(a.splice_text(t, 0, 0, c.base));
    a.commit();
    b.merge(a);
    // splice_text_diffed turns the whole wanted text into edits against the current text, so each
    // side makes only local, concurrent edits. In the "abcdef" case a deletes "bcde" while b
    // inserts "XY" after "c"; the merge keeps only the insert, giving "aXYf".
    ASSERT_TRUE(splice_text_diffed(a, t, c.by_a));
    ASSERT_TRUE(splice_text_diffed(b, text_at(b, "sql"), c.by_b));
    a.merge(b);
    b.merge(a);
    expect_same(a, b);
    EXPECT_EQ(a.text(t), c.merged);
  }
}

TEST(DocMerge, ShuffledChangeOrderGivesTheSameDocument) {
  Document a(actor(1)), b(actor(2));
  auto t = *a.put_object(ROOT, "t", ObjKind::Text);
  auto l = *a.put_object(ROOT, "l", ObjKind::List);
  a.commit();
  b.merge(a);
  // Odd steps write on a, even steps on b. Keys k0..k2 are overwritten again and again, and every
  // fifth step merges the writer into the other replica, so the history mixes concurrent and
  // sequential changes.
  for (int i = 0; i < 20; ++i) {
    Document& d = i % 2 ? a : b;
    ASSERT_TRUE(d.splice_text(text_at(d, "t"), 0, 0, std::to_string(i)));
    ASSERT_TRUE(d.insert(*as_object(d.get(ROOT, "l"), ObjKind::List), 0, std::int64_t(i)));
    ASSERT_TRUE(d.put(ROOT, "k" + std::to_string(i % 3), std::int64_t(i)));
    d.commit();
    if (i % 5 == 4) (i % 2 ? b : a).merge(d);
  }
  // a now holds every change from both replicas, so all_changes(a) is the full history.
  a.merge(b);
  (void)t;
  (void)l;
  auto changes = all_changes(a);
  std::mt19937 rng(12345);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(changes.begin(), changes.end(), rng);
    Document r(actor(9));
    // The shuffle can put a change ahead of its dependencies; apply_change must accept it and hold
    // it back. Once all are applied, none may still be waiting.
    for (const auto& c : changes) ASSERT_TRUE(r.apply_change(c));
    EXPECT_EQ(r.waiting_count(), 0u);
    expect_same(r, a);
  }
}

TEST(DocMerge, ChangesWaitForLateDependencies) {
  Document a(actor(1));
  auto t = *a.put_object(ROOT, "t", ObjKind::Text);
  a.commit();
  ASSERT_TRUE(a.splice_text(t, 0, 0, "one "));
  a.commit();
  ASSERT_TRUE(a.splice_text(t, 4, 0, "two"));
  a.commit();
  // Each change depends on the one before it, so changes[0], which creates "t", is the root that
  // the other two need.
  auto changes = all_changes(a);
  ASSERT_EQ(changes.size(), 3u);

  Document r(actor(2));
  ASSERT_TRUE(r.apply_change(changes[2]));
  ASSERT_TRUE(r.apply_change(changes[1]));
  // Neither applied change can take effect without changes[0], so both wait, nothing is visible
  // and there are no heads yet.
  EXPECT_EQ(r.waiting_count(), 2u);
  EXPECT_FALSE(r.get(ROOT, "t"));
  EXPECT_TRUE(r.heads().empty());
  ASSERT_TRUE(r.apply_change(changes[1]));  // a duplicate while waiting is harmless
  ASSERT_TRUE(r.apply_change(changes[0]));
  EXPECT_EQ(r.waiting_count(), 0u);
  expect_same(r, a);
  ASSERT_TRUE(r.apply_change(changes[0]));  // and so is one already applied
  // Repeated applications added nothing: three distinct changes, same as a.
  EXPECT_EQ(r.change_count(), 3u);

  Change broken = changes[0];
  // Dropping the final byte leaves an undecodable change, which apply_change must reject instead
  // of storing.
  broken.bytes.pop_back();
  EXPECT_FALSE(r.apply_change(broken));
}

TEST(DocMerge, LocalEditsAreCommittedBeforeARemoteChange) {
  Document a(actor(1)), b(actor(2));
  ASSERT_TRUE(a.put(ROOT, "a", true));
  a.commit();
  ASSERT_TRUE(b.put(ROOT, "b", true));  // still open when a's change arrives
  // Applying a remote change first seals b's open put as b's own change, which explains the count
  // of 2: b's sealed edit and a's change.
  ASSERT_TRUE(b.apply_change(*a.change(a.heads()[0])));
  EXPECT_FALSE(b.has_uncommitted());
  EXPECT_EQ(b.change_count(), 2u);
  a.merge(b);
  expect_same(a, b);
}

TEST(DocMerge, ForkIsAnIndependentReplica) {
  Document a(actor(1));
  auto t = *a.put_object(ROOT, "t", ObjKind::Text);
  std::string long_text(3000, 'x');  // spans several chunks
  ASSERT_TRUE(a.splice_text(t, 0, 0, long_text));
  ASSERT_TRUE(a.put(ROOT, "k", std::int64_t(1)));  // left open: fork commits it
  // The fork seals a's open put on "k" and gets a different actor, so edits on either side are
  // concurrent changes from different actors.
  Document f = a.fork();
  EXPECT_FALSE(a.has_uncommitted());
  EXPECT_NE(f.actor(), a.actor());
  expect_same(a, f);
  auto ft = *as_object(f.get(ROOT, "t"), ObjKind::Text);
  // Replaces the single x at offset 1500 with "fork", leaving 1499 x's after it.
  ASSERT_TRUE(f.splice_text(ft, 1500, 1, "fork"));
  ASSERT_TRUE(f.put(ROOT, "k", std::int64_t(2)));
  ASSERT_TRUE(a.splice_text(t, 0, 0, "orig"));
  // 3004 = 3000 x's + "orig"; f's edits have not reached a yet.
  EXPECT_EQ(a.text(t).size(), 3004u);
  EXPECT_EQ(std::get<std::int64_t>(*a.get(ROOT, "k")), 1);
  a.merge(f);
  f.merge(a);
  expect_same(a, f);
  // a's prefix and f's replacement both survive: "orig", the 1500 x's before offset 1500, "fork",
  // then the 1499 remaining x's.
  EXPECT_EQ(a.text(t), "orig" + std::string(1500, 'x') + "fork" + std::string(1499, 'x'));
}

// Random edits and random merges between replicas, then everybody merges everybody.
class RandomReplicas : public ::testing::TestWithParam<unsigned> {};

// Applies one random edit of seven kinds, with text splices drawn twice as often (cases 2 and 3).
// "t" and "l" are looked up afresh on each call, and the text and list branches run only when that
// lookup yields an object, since case 6 may replace either one.
void random_edit(Document& d, std::mt19937& rng) {
  auto pick = [&](std::size_t n) { return std::size_t(rng() % n); };
  auto t = as_object(d.get(ROOT, "t"), ObjKind::Text);
  auto l = as_object(d.get(ROOT, "l"), ObjKind::List);
  switch (pick(7)) {
    case 0:
      ASSERT_TRUE(d.put(ROOT, "k" + std::to_string(pick(4)), std::int64_t(rng() % 100)));
      break;
    case 1:
      // The key may never have been set on this replica; the test still expects delete_key to
      // succeed.
      ASSERT_TRUE(d.delete_key(ROOT, "k" + std::to_string(pick(4))));
      break;
    case 2:
    case 3:
      if (t) {
        auto len = d.length(*t);
        auto pos = pick(len + 1);
        // pos is in [0, len] and del is capped so the splice stays inside the text: with len 4,
        // pos 3 and a pick of 2, del becomes 1.
        auto del = std::min<std::size_t>(pick(3), len - pos);
        static const char* pieces[] = {"a", "bc", "é", "🙂", "xyz", ""};
        ASSERT_TRUE(d.splice_text(*t, pos, del, pieces[pick(6)]));
      }
      break;
    case 4:
      if (l) {
        // If the list is non-empty, about one call in three deletes an item; otherwise it is an
        // even split between inserting a map with "v" and inserting a number.
        if (pick(3) == 0 && d.length(*l) > 0) {
          ASSERT_TRUE(d.delete_at(*l, pick(d.length(*l))));
        } else if (pick(2) == 0) {
          auto m = d.insert_object(*l, pick(d.length(*l) + 1), ObjKind::Map);
          ASSERT_TRUE(m);
          ASSERT_TRUE(d.put(*m, "v", std::uint64_t(rng() % 10)));
        } else {
          ASSERT_TRUE(d.insert(*l, pick(d.length(*l) + 1), std::uint64_t(rng() % 10)));
        }
      }
      break;
    case 5: {
      // Write into a random map entry of the list, concurrently with others.
      if (l && d.length(*l) > 0) {
        // The slot may hold a plain number, in which case nothing is written.
        if (auto m = as_object(d.get(*l, pick(d.length(*l))), ObjKind::Map)) {
          ASSERT_TRUE(d.put(*m, "v", std::string(1, char('a' + pick(26)))));
        }
      }
      break;
    }
    case 6:
      // Rarely, somebody replaces a whole object.
      if (pick(10) == 0) {
        // Only one case-6 call in ten replaces an object. The replacement kind is random, so "t"
        // can become a list or "l" a text, and later lookups of the other kind then skip.
        ASSERT_TRUE(
            d.put_object(ROOT, pick(2) ? "t" : "l", pick(2) ? ObjKind::Text : ObjKind::List));
      }
      break;
  }
}

TEST_P(RandomReplicas, ConvergeAfterRandomEditsAndMerges) {
  std::mt19937 rng(GetParam());
  constexpr int N = 4;
  std::vector<Document> reps;
  for (int i = 0; i < N; ++i) reps.emplace_back(actor(std::uint8_t(i + 1)));
  ASSERT_TRUE(reps[0].put_object(ROOT, "t", ObjKind::Text));
  ASSERT_TRUE(reps[0].put_object(ROOT, "l", ObjKind::List));
  reps[0].commit();
  for (int step = 0; step < 300; ++step) {
    auto& d = reps[rng() % N];
    random_edit(d, rng);
    // Edits stay open about two steps in three, so later edits pile into one change and merges
    // find uncommitted work.
    if (rng() % 3 == 0) d.commit();
    if (rng() % 5 == 0) {
      auto& from = reps[rng() % N];
      auto& to = reps[rng() % N];
      if (&from != &to) {
        // Deliver a random subset in random order: some changes wait for their deps.
        from.commit();
        auto cs = all_changes(from);
        std::shuffle(cs.begin(), cs.end(), rng);
        // Keeps half the changes, rounded up (5 changes leave 3). Any whose dependencies are
        // missing stay waiting until later deliveries or the final merges bring them.
        cs.resize((cs.size() + 1) / 2);
        for (auto& c : cs) {
          auto r = to.apply_change(c);
          ASSERT_TRUE(r) << r.error();
        }
      }
    }
  }
  // Two full rounds of every replica merging every other replica.
  for (int round = 0; round < 2; ++round)
    for (auto& a : reps)
      for (auto& b : reps)
        if (&a != &b) a.merge(b);
  for (int i = 1; i < N; ++i) {
    EXPECT_EQ(reps[i].waiting_count(), 0u);
    expect_same(reps[0], reps[i]);
  }
  // Rebuilding from the changes alone gives the same document.
  Document fresh(actor(99));
  // reps[2] is rebuilt in its own stored order by a new actor; it must match reps[0].
  for (const auto& c : all_changes(reps[2])) ASSERT_TRUE(fresh.apply_change(c));
  expect_same(fresh, reps[0]);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomReplicas,
                         ::testing::Values(1u, 2u, 3u, 17u, 42u, 1000u, 31337u, 271828u));

}  // namespace
}  // namespace vorn_ui::doc
