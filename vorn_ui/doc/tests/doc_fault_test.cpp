// The document store when things go wrong for real: a writer killed while typing, a disk that
// refuses writes and gets space back, a log damaged in the middle. Writers run in child
// processes so a kill, a file-size limit or a full disk hits a whole process as it would in use.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "files.h"
#include "temp_dir.h"
#include "vorn_ui/persist.h"

namespace vorn_ui::persist {
namespace {
namespace fs = std::filesystem;
using doc::ObjKind;
using doc::ROOT;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vorn_test::TempDir;

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
      .count();
}

// A child process whose output lines come back through a pipe.
class Child {
 public:
  template <class F>
  explicit Child(F body) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::close(fds[0]);
      m_out = fdopen(fds[1], "w");
      std::setvbuf(m_out, nullptr, _IOLBF, 0);
      body(m_out);
      ::_exit(0);
    }
    ::close(fds[1]);
    m_in = fdopen(fds[0], "r");
  }
  ~Child() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    if (m_in) std::fclose(m_in);
  }
  pid_t pid() const { return m_pid; }
  // The next line, without its newline; empty at the end or after `limit`.
  std::string line(std::chrono::milliseconds limit = 10s) {
    pollfd p{fileno(m_in), POLLIN, 0};
    if (::poll(&p, 1, int(limit.count())) != 1) return {};
    char buf[512];
    if (!std::fgets(buf, sizeof buf, m_in)) return {};
    std::string s(buf);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // Waits for a line starting with `prefix`; the rest of it, or nullopt.
  std::optional<std::string> until(std::string_view prefix, std::chrono::milliseconds limit) {
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      auto l = line(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()));
      if (l.empty()) return std::nullopt;
      if (l.starts_with(prefix)) return l.substr(prefix.size());
    }
    return std::nullopt;
  }
  int kill9() {
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return status;
  }

 private:
  pid_t m_pid = -1;
  FILE* m_in = nullptr;
  FILE* m_out = nullptr;
};

// The window's loop in small: sleep on the store's descriptor, poll it when it wakes.
void frame_loop(Store& store, std::chrono::milliseconds for_how_long) {
  auto end = Clock::now() + for_how_long;
  while (Clock::now() < end) {
    pollfd p{store.watch_fd(), POLLIN, 0};
    ::poll(&p, 1, 5);
    store.poll();
  }
}

char typed_char(std::size_t i) { return char('a' + i % 26); }

std::string text_of(const doc::Document& d, const char* key) {
  auto t = doc::as_object(d.get(ROOT, key), ObjKind::Text);
  return t ? d.text(*t) : std::string();
}

// Types one character every 5 ms, each followed by a frame, and says so: "typed I MS". Every
// 40 characters an action-like edit is committed at once: "committed I".
void typist(const fs::path& dir, FILE* out) {
  auto store = std::move(*Store::open_dir(dir));
  auto& d = store->doc();
  auto t = *d.put_object(ROOT, "t", ObjKind::Text);
  if (!store->flush()) return;
  std::fprintf(out, "ready\n");
  for (std::size_t i = 0;; ++i) {
    (void)d.splice_text(t, i, 0, std::string(1, typed_char(i)));
    store->poll();
    std::fprintf(out, "typed %zu %lld\n", i, now_ms());
    if (i % 40 == 39) {
      (void)d.put(ROOT, "committed", std::int64_t(i));
      if (store->commit()) std::fprintf(out, "committed %zu\n", i);
    }
    frame_loop(*store, 5ms);
  }
}

TEST(DocFault, WriterKilledWhileTypingLosesAtMostTheGatheringWindow) {
  for (int round = 0; round < 3; ++round) {
    TempDir tmp;
    Child child([&](FILE* out) { typist(tmp.path(), out); });
    ASSERT_TRUE(child.until("ready", 10s));
    std::vector<long long> typed_at;
    long long committed = -1;
    auto take = [&](const std::string& l) {
      std::size_t i = 0;
      long long ms = 0;
      if (std::sscanf(l.c_str(), "typed %zu %lld", &i, &ms) == 2) typed_at.push_back(ms);
      if (std::sscanf(l.c_str(), "committed %zu", &i) == 1) committed = (long long)i;
    };
    // Kill at a different moment each round.
    auto stop_after = 300ms + round * 170ms;
    auto start = Clock::now();
    while (Clock::now() - start < stop_after) take(child.line());
    long long killed_at = now_ms();
    child.kill9();
    for (auto l = child.line(1s); !l.empty(); l = child.line(1s)) take(l);  // what it said last

    auto d = load_dir(tmp.path());
    ASSERT_TRUE(d);
    auto text = text_of(*d, "t");
    ASSERT_LE(text.size(), typed_at.size() + 1);  // one keystroke may be saved, not reported
    for (std::size_t i = 0; i < text.size(); ++i) ASSERT_EQ(text[i], typed_char(i)) << i;
    // Nothing committed is lost.
    auto kept = d->get(ROOT, "committed");
    if (committed >= 0) {
      ASSERT_TRUE(kept);
      EXPECT_GE(std::get<std::int64_t>(*kept), committed);
      EXPECT_GT((long long)text.size(), committed);
    }
    // Every keystroke older than the gathering window (200 ms, plus scheduling on a busy
    // machine) is on disk.
    if (text.size() < typed_at.size()) {
      long long lost_from = typed_at[text.size()];
      EXPECT_GE(lost_from, killed_at - 200 - 150)
          << "lost " << typed_at.size() - text.size() << " keystrokes typed since "
          << killed_at - lost_from << " ms before the kill";
      std::printf("round %d: %zu keystrokes kept, %zu lost (the last %lld ms)\n", round,
                  text.size(), typed_at.size() - text.size(), killed_at - lost_from);
    }
  }
}

// A small tmpfs for the full-disk case; unmounted (and left empty) when done.
class SmallDisk {
 public:
  SmallDisk(const fs::path& at, std::size_t bytes) : m_at(at) {
    fs::create_directories(at);
    auto opts = "size=" + std::to_string(bytes) + ",mode=0700";
    m_mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, opts.c_str()) == 0;
  }
  ~SmallDisk() {
    if (m_mounted) ::umount2(m_at.c_str(), MNT_DETACH);
  }
  bool mounted() const { return m_mounted; }

 private:
  fs::path m_at;
  bool m_mounted = false;
};

// Types a few lines into the document, reporting the store's error as it changes
// ("error TEXT", "saved"), and keeps drawing frames without further edits until killed.
void writer_until_killed(const fs::path& dir, FILE* out, std::function<void()> before_refused) {
  auto store = std::move(*Store::open_dir(dir));
  auto& d = store->doc();
  auto t = *d.put_object(ROOT, "t", ObjKind::Text);
  if (!store->flush()) return;
  before_refused();
  std::fprintf(out, "refusing\n");
  std::string shown;
  for (int i = 0; i < 20; ++i) {
    auto line = "line " + std::to_string(i) + " " + std::string(400, 'x') + "\n";
    (void)d.splice_text(t, d.text(t).size(), 0, line);
    frame_loop(*store, 10ms);
  }
  (void)d.put(ROOT, "action", true);
  (void)store->commit();
  std::fprintf(out, "typed %zu\n", d.text(t).size());
  for (;;) {
    frame_loop(*store, 10ms);
    if (store->last_error() != shown) {
      shown = store->last_error();
      std::fprintf(out, shown.empty() ? "saved\n" : "error %s\n", shown.c_str());
    }
  }
}

TEST(DocFault, DiskRefusingWritesKeepsEverythingAndWritesItOnceSpaceReturns) {
  struct Case {
    const char* what;
    const char* error;  // what the store says
  };
  const Case cases[] = {
      {"file size limit", "File too large"},
      {"full disk", "No space left on device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    auto dir = tmp.path() / "doc";
    bool full_disk = std::string_view(c.what) == "full disk";
    std::optional<SmallDisk> disk;
    auto filler = dir / "filler";
    if (full_disk) {
      disk.emplace(dir, 256 * 1024);
      if (!disk->mounted()) {
        std::printf("no tmpfs (needs root): full-disk case not run\n");
        continue;
      }
    }
    Child child([&](FILE* out) {
      writer_until_killed(dir, out, [&] {
        if (full_disk) {
          // Leave less room than the typing needs.
          vorn_test::write_file(filler, std::string(256 * 1024, 'f'));
        } else {
          // Room for about one more record: the limit is process-wide, as in real use.
          std::uintmax_t size = 0;
          for (auto& e : fs::directory_iterator(dir)) size = fs::file_size(e.path());
          ::signal(SIGXFSZ, SIG_IGN);
          rlimit small{rlim_t(size + 600), RLIM_INFINITY};
          ::setrlimit(RLIMIT_FSIZE, &small);
        }
      });
    });
    ASSERT_TRUE(child.until("refusing", 10s));
    auto typed = child.until("typed ", 20s);
    ASSERT_TRUE(typed);
    auto error = child.until("error ", 5s);
    ASSERT_TRUE(error) << "no error shown";
    EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    // Space returns: the limit is lifted from outside, or the filler is removed.
    if (full_disk) {
      fs::remove(filler);
    } else {
      rlimit big{RLIM_INFINITY, RLIM_INFINITY};
      ASSERT_EQ(::prlimit(child.pid(), RLIMIT_FSIZE, &big, nullptr), 0);
    }
    // No edit follows; the store tries again by itself.
    ASSERT_TRUE(child.until("saved", 5s)) << "not written once space returned";
    child.kill9();  // no clean shutdown: only what reached the log counts
    std::vector<std::string> warnings;
    auto d = load_dir(dir, &warnings);
    ASSERT_TRUE(d);
    EXPECT_EQ(text_of(*d, "t").size(), std::stoul(*typed));
    EXPECT_TRUE(d->get(ROOT, "action"));
    EXPECT_EQ(d->waiting_count(), 0u);
  }
}

// A log of ten changes: keys k0..k9 and a text that grows by one word per change.
std::string ten_change_log(const fs::path& dir, std::vector<std::size_t>& record_starts) {
  auto store = std::move(*Store::open_dir(dir, Options{false}));
  auto& d = store->doc();
  auto t = *d.put_object(ROOT, "t", ObjKind::Text);
  (void)store->commit();
  for (int i = 0; i < 10; ++i) {
    (void)d.put(ROOT, "k" + std::to_string(i), std::int64_t(i));
    (void)d.splice_text(t, d.text(t).size(), 0, "w" + std::to_string(i) + " ");
    (void)store->commit();
  }
  std::size_t at = LOG_MAGIC.size();
  for (const auto* c : d.changes()) {
    record_starts.push_back(at);
    at += encode_record(c->bytes).size();
  }
  fs::path file;
  for (auto& e : fs::directory_iterator(dir)) file = e.path();
  return vorn_test::read_file(file);
}

TEST(DocFault, LogDamagedInTheMiddleLoadsEveryRecordItCan) {
  TempDir tmp;
  std::vector<std::size_t> starts;  // [0] the text object, [1 + i] change i
  auto log = ten_change_log(tmp.path() / "src", starts);
  auto damaged = [&](std::size_t record, auto edit) {
    std::string out = log;
    edit(out, starts[1 + record]);
    return out;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string warning;  // in the first note
  };
  const Case cases[] = {
      {"flipped byte in change 4",
       damaged(4, [](std::string& s, std::size_t at) { s[at + 20] ^= 0x10; }),
       "checksum mismatch in record at byte"},
      {"zeroed length of change 4",
       damaged(4, [](std::string& s, std::size_t at) { s.replace(at, 4, 4, '\0'); }),
       "bad record length at byte"},
      {"length of change 4 pointing past the end",
       damaged(4, [](std::string& s, std::size_t at) { s.replace(at, 4, "\x00\x00\x10\x00", 4); }),
       "incomplete record at byte"},
      {"junk written between changes 4 and 5",
       damaged(5, [](std::string& s, std::size_t at) { s.insert(at, "\x01\x02junk junk"); }),
       "bad record length at byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto dir = tmp.path() / "case";
    fs::create_directory(dir);
    vorn_test::write_file(dir / (std::string(32, 'c') + ".log"), c.bytes);
    std::vector<std::string> warnings;
    auto d = load_dir(dir, &warnings);
    ASSERT_TRUE(d);
    bool junk_only = std::string_view(c.what).starts_with("junk");
    // Every other change is there: its keys, and its words wherever the text they follow
    // survived.
    for (int i = 0; i < 10; ++i) {
      bool lost = !junk_only && i == 4;
      EXPECT_EQ(d->get(ROOT, "k" + std::to_string(i)).has_value(), !lost) << i;
    }
    auto text = text_of(*d, "t");
    EXPECT_TRUE(text.starts_with("w0 w1 w2 w3 ")) << text;
    if (junk_only) {
      EXPECT_EQ(text, "w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 ");
    }
    EXPECT_EQ(d->waiting_count(), 0u);
    ASSERT_FALSE(warnings.empty());
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("skipped bytes"), std::string::npos) << warnings[0];
    // A writable replica opens on top of it, says the same and keeps working.
    auto store = Store::open_dir(dir);
    ASSERT_TRUE(store);
    EXPECT_EQ((*store)->warnings(), warnings);
    ASSERT_TRUE((*store)->doc().put(ROOT, "after", true));
    EXPECT_TRUE((*store)->flush());
    store->reset();
    EXPECT_TRUE(load_dir(dir)->get(ROOT, "after"));
    fs::remove_all(dir);
  }
}

}  // namespace
}  // namespace vorn_ui::persist
