// The document on disk: round trips, damaged logs, replicas watching one folder, the default
// location and the inspector.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "files.h"
#include "process.h"
#include "temp_dir.h"
#include "vorn_ui/persist.h"

namespace vorn_ui::persist {
namespace {
namespace fs = std::filesystem;
using doc::ObjKind;
using doc::ROOT;
using namespace std::chrono_literals;

using vorn_test::read_file;
using vorn_test::TempDir;
using vorn_test::write_file;

// Lists every directory entry, not only log files; the tests call it only where they know what the
// folder holds.
std::vector<fs::path> logs_in(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
  return out;
}

// Keeps only the permission bits. The stat result is unchecked, so a missing path reads as mode 0.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Polls `store` until `ready` holds or `limit` passes.
template <class F>
bool poll_until(Store& store, std::chrono::milliseconds limit, F ready) {
  // The do-while polls at least once even when limit is zero. ready may poll other stores too,
  // which lets several event loops be driven together.
  auto end = std::chrono::steady_clock::now() + limit;
  do {
    store.poll();
    if (ready()) return true;
    std::this_thread::sleep_for(5ms);
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

TEST(DocStore, ReopenGivesTheSameDocument) {
  TempDir tmp;
  auto dir = tmp.path() / "nested" / "app.example.db-client";
  std::string json, heads;
  {
    auto store = Store::open_dir(dir);
    ASSERT_TRUE(store) << store.error();
    // open_dir creates the missing "nested" parent as well, and the store folder gets owner-only
    // permissions.
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_TRUE(logs_in(dir).empty());  // nothing written until there is something to write
    auto& d = (*store)->doc();
    auto editor = *d.put_object(ROOT, "editor", ObjKind::Map);
    auto sql = *d.put_object(editor, "sql", ObjKind::Text);
    ASSERT_TRUE(d.splice_text(sql, 0, 0, "select 1"));
    ASSERT_TRUE((*store)->commit());
    ASSERT_TRUE(d.splice_text(sql, 8, 0, ";"));  // left open: the store saves it on close
    ASSERT_TRUE(d.put(ROOT, "n", std::int64_t(-3)));
    // The JSON is captured before the commit and the heads after it. The commit seals the open
    // edits without changing the content, and the heads must include that sealed change.
    json = doc::to_json(d);
    d.commit();
    heads = doc::heads_text(d.heads());
  }
  auto files = logs_in(dir);
  ASSERT_EQ(files.size(), 1u);
  // Everything written in the block went into one log file, readable and writable by the owner
  // only.
  EXPECT_EQ(mode_of(files[0]), 0600u);
  auto again = Store::open_dir(dir);
  ASSERT_TRUE(again);
  EXPECT_EQ(doc::to_json((*again)->doc()), json);
  EXPECT_EQ(doc::heads_text((*again)->doc().heads()), heads);
  EXPECT_TRUE((*again)->warnings().empty());
  // The reopened replica writes as a new actor, on top of what it loaded.
  ASSERT_TRUE((*again)->doc().put(ROOT, "n", std::int64_t(4)));
  ASSERT_TRUE((*again)->flush());
  // The new actor gets its own log beside the first one.
  EXPECT_EQ(logs_in(dir).size(), 2u);
  // load_dir reads the folder without a store; it sees the reopened replica's later write over the
  // earlier -3.
  auto loaded = load_dir(dir);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(std::get<std::int64_t>(*loaded->get(ROOT, "n")), 4);
}

// Writes three changes and returns the log plus the offset where the last record starts.
std::pair<std::string, std::size_t> three_change_log(const fs::path& dir) {
  auto store = Store::open_dir(dir, Options{false});
  auto& d = (*store)->doc();
  auto t = *d.put_object(ROOT, "t", ObjKind::Text);
  (void)(*store)->commit();
  (void)d.splice_text(t, 0, 0, "first");
  (void)(*store)->commit();
  (void)d.splice_text(t, 5, 0, " second");
  (void)(*store)->commit();
  auto last = d.changes().back();
  auto log = read_file(logs_in(dir).at(0));
  // The last record is assumed to sit at the very end of the log, so its start is the file size
  // minus its encoded length.
  return {log, log.size() - encode_record(last->bytes).size()};
}

TEST(DocStore, TruncatedLastRecordKeepsEveryEarlierChange) {
  TempDir tmp;
  auto [log, last_start] = three_change_log(tmp.path() / "src");
  // A 32-character name ending in ".log", so load_dir treats the file as a log.
  auto name = std::string(64 / 2, 'a') + ".log";
  // Cuts range from exactly before the last record to one byte short of the full log. Only a cut
  // at last_start ends on a record boundary and loads silently; every shorter cut leaves a partial
  // record that yields one warning, while the first two changes still load.
  for (std::size_t cut = last_start; cut < log.size(); ++cut) {
    auto dir = tmp.path() / ("cut" + std::to_string(cut));
    fs::create_directory(dir);
    write_file(dir / name, log.substr(0, cut));
    std::vector<std::string> warnings;
    auto d = load_dir(dir, &warnings);
    ASSERT_TRUE(d) << cut;
    EXPECT_EQ(d->change_count(), 2u) << cut;
    EXPECT_EQ(d->text(*doc::as_object(d->get(ROOT, "t"), ObjKind::Text)), "first") << cut;
    EXPECT_EQ(warnings.size(), cut == last_start ? 0u : 1u) << cut;
    fs::remove_all(dir);
  }
}

TEST(DocStore, DamagedLogsAreReportedAndNeverFatal) {
  TempDir tmp;
  auto [log, last_start] = three_change_log(tmp.path() / "src");
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t changes;
  };
  std::string flipped = log;
  flipped[last_start + 12] ^= 0x40;  // inside the last payload: checksum mismatch
  // Keeps the first two records and replaces the last with an oversized length field followed by a
  // few bytes.
  std::string bad_len = log.substr(0, last_start) + std::string("\xff\xff\xff\x7f", 4) + "junk";
  const Case cases[] = {
      {"flipped byte in the last record", flipped, 2},
      {"absurd length", bad_len, 2},
      {"garbage after the last record", log + "garbage!", 3},
      {"not a log at all", "hello world, not a log", 0},
      {"empty file", "", 0},
      {"torn magic", "VORN", 0},
  };
  for (const auto& c : cases) {
    auto dir = tmp.path() / "case";
    fs::create_directory(dir);
    write_file(dir / (std::string(32, 'b') + ".log"), c.bytes);
    // A file without a log name is skipped silently; the empty-file case proves it adds no
    // warning.
    write_file(dir / "notes.txt", "ignored: not a log name");
    auto store = Store::open_dir(dir);  // a writable replica opens on top of the damage
    ASSERT_TRUE(store) << c.what;
    EXPECT_EQ((*store)->doc().change_count(), c.changes) << c.what;
    // An empty log file is the only case expected to give no warning.
    bool clean = c.bytes.empty();
    EXPECT_EQ((*store)->warnings().empty(), clean) << c.what;
    ASSERT_TRUE((*store)->doc().put(ROOT, "still", true));
    EXPECT_TRUE((*store)->flush()) << c.what;
    // The store is destroyed before its folder is removed, so the next case starts from an empty
    // folder.
    store->reset();
    fs::remove_all(dir);
  }
}

TEST(DocStore, TwoReplicasInOneFolderSeeEachOther) {
  TempDir tmp;
  auto a = std::move(*Store::open_dir(tmp.path()));
  auto b = std::move(*Store::open_dir(tmp.path()));
  ASSERT_GE(a->watch_fd(), 0);
  auto t = *a->doc().put_object(ROOT, "sql", ObjKind::Text);
  ASSERT_TRUE(a->doc().splice_text(t, 0, 0, "select 1"));
  ASSERT_TRUE(a->commit());
  // The watch descriptor wakes an idle event loop; has_pending() says the same without I/O.
  pollfd wake{b->watch_fd(), POLLIN, 0};
  // a's commit must make b's watch descriptor readable within a second.
  EXPECT_EQ(::poll(&wake, 1, 1000), 1);
  EXPECT_TRUE(b->has_pending());
  // poll reports new data once and clears the pending state.
  EXPECT_TRUE(b->poll());
  EXPECT_FALSE(b->has_pending());
  ASSERT_TRUE(b->doc().get(ROOT, "sql").has_value());
  auto bt = *doc::as_object(b->doc().get(ROOT, "sql"), ObjKind::Text);
  EXPECT_EQ(b->doc().text(bt), "select 1");

  // Both type at once; each sees the other's words and keeps its own.
  ASSERT_TRUE(doc::splice_text_diffed(a->doc(), t, "select 1 from a"));
  ASSERT_TRUE(doc::splice_text_diffed(b->doc(), bt, "-- b\nselect 1"));
  // Both windows keep drawing frames.
  const std::string want = "-- b\nselect 1 from a";
  // The callback also polls b, standing in for two event loops running side by side. The result
  // keeps b's prefix and a's suffix.
  EXPECT_TRUE(poll_until(*a, 1000ms, [&] {
    b->poll();
    return a->doc().text(t) == want && b->doc().text(bt) == want;
  }));
  EXPECT_FALSE(b->poll());  // nothing new
}

TEST(DocStore, WithoutInotifyAReplicaStillSeesChangesWithinASecond) {
  TempDir tmp;
  Options rescan;
  rescan.inotify = false;
  auto a = std::move(*Store::open_dir(tmp.path()));
  // Without inotify the watch descriptor is -1, and b must notice a's write by rescanning inside
  // poll within the one-second limit.
  auto b = std::move(*Store::open_dir(tmp.path(), rescan));
  EXPECT_EQ(b->watch_fd(), -1);
  ASSERT_TRUE(a->doc().put(ROOT, "k", std::int64_t(1)));
  ASSERT_TRUE(a->commit());
  EXPECT_TRUE(poll_until(*b, 1000ms, [&] { return b->doc().get(ROOT, "k").has_value(); }));
  // And the other way round, through inotify.
  ASSERT_TRUE(b->doc().put(ROOT, "k", std::int64_t(2)));
  ASSERT_TRUE(b->commit());
  EXPECT_TRUE(poll_until(*a, 1000ms, [&] {
    auto v = a->doc().get(ROOT, "k");
    return v && std::get<std::int64_t>(*v) == 2;
  }));
}

TEST(DocStore, TypingIsGatheredIntoOneChangeAndCommittedWhenDue) {
  TempDir tmp;
  auto a = std::move(*Store::open_dir(tmp.path()));
  auto b = std::move(*Store::open_dir(tmp.path()));
  auto t = *a->doc().put_object(ROOT, "t", ObjKind::Text);
  ASSERT_TRUE(a->commit());
  ASSERT_TRUE(poll_until(*b, 1000ms, [&] { return b->doc().get(ROOT, "t").has_value(); }));
  // Keystrokes, each followed by a frame.
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(a->doc().splice_text(t, std::size_t(i), 0, "x"));
    // A poll right after each keystroke does not commit them yet; the edits are gathered.
    a->poll();
  }
  EXPECT_TRUE(a->doc().has_uncommitted());
  // The loop sleeps on the watch descriptor; it wakes when the edits are due.
  pollfd wake{a->watch_fd(), POLLIN, 0};
  // Allows up to two seconds for the gathered edits to become due and wake the descriptor.
  ASSERT_EQ(::poll(&wake, 1, 2000), 1);
  a->poll();
  EXPECT_FALSE(a->doc().has_uncommitted());
  // The object creation, plus all five keystrokes sealed as one change.
  EXPECT_EQ(a->doc().change_count(), 2u);  // the object, then all five keystrokes
  ASSERT_TRUE(poll_until(*b, 1000ms, [&] {
    return b->doc().text(*doc::as_object(b->doc().get(ROOT, "t"), ObjKind::Text)) == "xxxxx";
  }));
  // Gathered edits are also sealed when another replica's change arrives, and still saved.
  ASSERT_TRUE(a->doc().splice_text(t, 0, 0, "a"));
  a->poll();
  ASSERT_TRUE(b->doc().put(ROOT, "from_b", true));
  ASSERT_TRUE(b->commit());
  ASSERT_TRUE(poll_until(*a, 1000ms, [&] { return a->doc().get(ROOT, "from_b").has_value(); }));
  // Receiving b's change sealed a's open "a" edit. The reload from disk proves that edit was also
  // written.
  EXPECT_FALSE(a->doc().has_uncommitted());
  auto loaded = load_dir(tmp.path());
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->text(*doc::as_object(loaded->get(ROOT, "t"), ObjKind::Text)), "axxxxx");
}

TEST(DocStore, HalfWrittenRecordWaitsForTheRest) {
  TempDir tmp;
  auto reader = std::move(*Store::open_dir(tmp.path()));
  // A replica whose records arrive in pieces, as a slow copy would deliver them.
  doc::Document other;
  ASSERT_TRUE(other.put(ROOT, "k", std::string("v")));
  other.commit();
  auto rec = encode_record(other.changes().back()->bytes);
  auto path = tmp.path() / (doc::to_hex(other.actor()) + ".log");
  // Magic plus half a record, as a copy still in progress would leave it.
  write_file(path, std::string(LOG_MAGIC) + rec.substr(0, rec.size() / 2));
  std::this_thread::sleep_for(20ms);
  reader->poll();
  EXPECT_FALSE(reader->doc().get(ROOT, "k"));
  // A partial tail seen by a live store is treated as unfinished, not damaged, so no warning
  // appears; compare the load_dir truncation test, which warns.
  EXPECT_TRUE(reader->warnings().empty());
  write_file(path, std::string(LOG_MAGIC) + rec);
  EXPECT_TRUE(
      poll_until(*reader, 1000ms, [&] { return reader->doc().get(ROOT, "k").has_value(); }));
  EXPECT_TRUE(reader->warnings().empty());
}

TEST(DocStore, LogArrivingBeforeItsDependenciesIsMergedLater) {
  TempDir tmp;
  // Two replicas elsewhere; b built on a's change. A file-sync tool delivers b's log first.
  doc::Document a, b;
  ASSERT_TRUE(a.put(ROOT, "from_a", true));
  a.commit();
  b.merge(a);
  ASSERT_TRUE(b.put(ROOT, "from_b", true));
  b.commit();
  auto log_of = [](const doc::Document& d) {
    std::string out(LOG_MAGIC);
    // Only the document's own actor's changes from sequence 0, so b's log lacks a's change that it
    // depends on.
    for (const auto* c : d.changes_of(d.actor(), 0)) out += encode_record(c->bytes);
    return out;
  };
  auto reader = std::move(*Store::open_dir(tmp.path()));
  write_file(tmp.path() / (doc::to_hex(b.actor()) + ".log"), log_of(b));
  reader->poll();
  // b's change is held back until a's change arrives.
  EXPECT_EQ(reader->doc().waiting_count(), 1u);
  EXPECT_FALSE(reader->doc().get(ROOT, "from_b"));
  // Sync tools write a temporary file and rename it into place.
  write_file(tmp.path() / "incoming.tmp", log_of(a));
  // The rename of a finished file into a log name must be noticed just like an in-place write.
  fs::rename(tmp.path() / "incoming.tmp", tmp.path() / (doc::to_hex(a.actor()) + ".log"));
  EXPECT_TRUE(
      poll_until(*reader, 1000ms, [&] { return reader->doc().get(ROOT, "from_b").has_value(); }));
  EXPECT_EQ(reader->doc().waiting_count(), 0u);
  EXPECT_EQ(reader->doc().heads(), b.heads());
}

TEST(DocStore, TwoProcessesAppendingToOneFolder) {
  TempDir tmp;
  int to_parent[2], to_child[2];
  ASSERT_EQ(::pipe(to_parent), 0);
  ASSERT_EQ(::pipe(to_child), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // Each process writes its own key and flushes, then sends one byte and waits for one byte.
  // Neither starts polling until the other has flushed.
  auto run = [&](const char* mine, const char* theirs, int tell, int hear) {
    auto store = std::move(*Store::open_dir(tmp.path()));
    auto& d = store->doc();
    auto list = *d.put_object(ROOT, mine, ObjKind::List);
    (void)d.insert(list, 0, std::string(mine));
    if (!store->flush()) return false;
    char x = 1;
    if (::write(tell, &x, 1) != 1 || ::read(hear, &x, 1) != 1) return false;
    // The other process has written: its change must show within a second.
    return poll_until(*store, 1000ms, [&] { return d.get(ROOT, theirs).has_value(); });
  };
  if (pid == 0) {
    bool ok = run("child", "parent", to_parent[1], to_child[0]);
    ::_exit(ok ? 0 : 1);
  }
  EXPECT_TRUE(run("parent", "child", to_child[1], to_parent[0]));
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto d = load_dir(tmp.path());
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->get(ROOT, "child") && d->get(ROOT, "parent"));
  // Each process writes its own key, and the final load_dir must find both.
  for (int fd : {to_parent[0], to_parent[1], to_child[0], to_child[1]}) ::close(fd);
}

TEST(DocStore, FailedAppendLosesNothingAndIsRetried) {
  TempDir tmp;
  // A file size limit makes the append fail part way, as a full disk would. The limit is
  // process-wide, so the failing writer runs in a child process.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto store = std::move(*Store::open_dir(tmp.path()));
    auto& d = store->doc();
    auto t = *d.put_object(ROOT, "t", ObjKind::Text);
    (void)d.splice_text(t, 0, 0, "kept");
    if (!store->flush()) ::_exit(10);
    auto log = logs_in(tmp.path()).at(0);
    auto size_before = fs::file_size(log);
    ::signal(SIGXFSZ, SIG_IGN);
    // The limit sits only 100 bytes above the current log, so the 5000-byte change cannot fit.
    rlimit small{rlim_t(size_before + 100), RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &small);
    (void)d.splice_text(t, 4, 0, std::string(5000, 'x'));
    auto failed = store->commit();
    // Exit codes 10 to 13 tell the parent which step failed. The failed commit must return false
    // and set last_error.
    if (failed || store->last_error().empty()) ::_exit(11);
    if (fs::file_size(log) != size_before) ::_exit(12);  // no half record left behind
    rlimit big{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_FSIZE, &big);
    (void)d.splice_text(t, 0, 0, ">");
    (void)store->commit();  // the next commit saves both changes
    if (!store->last_error().empty()) ::_exit(13);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::vector<std::string> warnings;
  auto d = load_dir(tmp.path(), &warnings);
  ASSERT_TRUE(d);
  EXPECT_TRUE(warnings.empty());
  // The failed append left no torn record, so the reload sees every edit and reports no warning.
  EXPECT_EQ(d->text(*doc::as_object(d->get(ROOT, "t"), ObjKind::Text)),
            ">kept" + std::string(5000, 'x'));
}

TEST(DocStore, DefaultLocation) {
  // Saves the current values, so the environment can be restored after the cases run.
  auto keep = [](const char* name) {
    const char* v = std::getenv(name);
    return std::optional<std::string>(v ? std::optional<std::string>(v) : std::nullopt);
  };
  auto saved_over = keep(DIR_ENV), saved_xdg = keep("XDG_DATA_HOME"), saved_home = keep("HOME");
  struct Case {
    const char *over, *xdg, *home, *app;
    const char* want;  // nullptr: refused
  };
  // DIR_ENV wins whenever it is set and non-empty, and an empty value counts as unset. A relative
  // XDG_DATA_HOME is ignored in favour of HOME/.local/share. Without XDG and HOME, an empty app
  // name or one containing "..", no folder is given.
  const Case cases[] = {
      {"/tmp/over", "/x", "/h", "app.example.db-client", "/tmp/over"},
      {"", "/x", "/h", "app.example.db-client", "/x/app.example.db-client"},
      {nullptr, "/x", "/h", "app.example.db-client", "/x/app.example.db-client"},
      {nullptr, "relative", "/h", "app.example.db-client", "/h/.local/share/app.example.db-client"},
      {nullptr, nullptr, "/h", "app.example.db-client", "/h/.local/share/app.example.db-client"},
      {nullptr, nullptr, nullptr, "app.example.db-client", nullptr},
      {nullptr, "/x", "/h", "../escape", nullptr},
      {nullptr, "/x", "/h", "", nullptr},
  };
  auto set = [](const char* name, const char* v) {
    if (v)
      ::setenv(name, v, 1);
    else
      ::unsetenv(name);
  };
  for (const auto& c : cases) {
    set(DIR_ENV, c.over);
    set("XDG_DATA_HOME", c.xdg);
    set("HOME", c.home);
    auto got = default_dir(c.app);
    if (c.want) {
      ASSERT_TRUE(got) << c.app;
      EXPECT_EQ(got->string(), c.want);
    } else {
      EXPECT_FALSE(got) << c.app;
    }
  }
  set(DIR_ENV, saved_over ? saved_over->c_str() : nullptr);
  set("XDG_DATA_HOME", saved_xdg ? saved_xdg->c_str() : nullptr);
  set("HOME", saved_home ? saved_home->c_str() : nullptr);
}

TEST(DocStore, InspectorDumpsTheDocumentAsJson) {
  TempDir tmp;
  std::string heads;
  {
    // The store closes at the end of the block, so the tool reads a folder that no store has open.
    auto store = std::move(*Store::open_dir(tmp.path()));
    auto& d = store->doc();
    auto conns = *d.put_object(ROOT, "connections", ObjKind::List);
    auto c = *d.insert_object(conns, 0, ObjKind::Map);
    (void)d.put(c, "name", std::string("local \"pg\""));
    (void)d.put(c, "port", std::int64_t(5432));
    auto ed = *d.put_object(ROOT, "editor", ObjKind::Map);
    auto sql = *d.put_object(ed, "sql", ObjKind::Text);
    (void)d.splice_text(sql, 0, 0, "select 'é'\n");
    d.commit();
    heads = doc::heads_text(d.heads());
  }
  auto run = [](std::vector<std::string> args, int* status) {
    // VORN_DOC_TOOL is a macro, so the path to the tool is fixed at build time.
    args.insert(args.begin(), VORN_DOC_TOOL);
    vorn_test::Process tool({.argv = std::move(args), .pipe_out = true});
    std::string out = tool.read_all();
    *status = tool.wait();
    return out;
  };
  int status = 0;
  auto out = run({"dump", tmp.path().string()}, &status);
  ASSERT_EQ(status, 0) << out;
  auto j = nlohmann::json::parse(out);
  // The tool prints heads, the change count and the document tree. Quotes and non-ASCII text must
  // survive the JSON encoding unchanged.
  EXPECT_EQ(j["heads"].size(), 1u);
  EXPECT_EQ(j["heads"][0], heads);
  EXPECT_EQ(j["changes"], 1);
  EXPECT_EQ(j["document"]["connections"][0]["name"], "local \"pg\"");
  EXPECT_EQ(j["document"]["connections"][0]["port"], 5432);
  EXPECT_EQ(j["document"]["editor"]["sql"], "select 'é'\n");

  run({"dump", (tmp.path() / "missing").string()}, &status);
  // A missing folder gives status 1, and "show" with no path gives status 2.
  EXPECT_EQ(status, 1);
  run({"show"}, &status);
  EXPECT_EQ(status, 2);
}

}  // namespace
}  // namespace vorn_ui::persist
