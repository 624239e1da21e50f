// A document kept in a directory: our own append-only log, other replicas' logs merged as
// they grow, fsync batched on a small background thread.
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "log_reader.h"
#include "vorn_ui/persist.h"

namespace vorn_ui::persist {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Rescan period used when no inotify descriptor is available.
constexpr auto RESCAN_INTERVAL = std::chrono::milliseconds(500);

std::string errno_text() { return std::strerror(errno); }

// Retries after partial writes and EINTR; a zero or failed write returns false without saying how
// much was written, which is why commit truncates the log back afterwards.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

// Syncs the directory so a newly created log file's entry survives a crash; it returns quietly if
// the directory cannot be opened.
void sync_dir(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

struct Store::Impl {
  fs::path dir;
  Options options;
  doc::Document doc;
  // Read position in each other replica's log, keyed by file name.
  std::map<std::string, detail::LogCursor> cursors;  // other replicas' logs
  std::string own_name;
  // Sequence number of the last change of our own already appended; commit asks the document for
  // changes after it.
  std::uint64_t saved_seq = 0;
  // Length of the log up to the last complete append, used to cut off a torn write.
  off_t own_size = 0;
  int inotify_fd = -1;
  Clock::time_point last_scan = Clock::now();
  std::string last_error;
  std::vector<std::string> warnings;

  // Background fsync. own_fd is written only under `mu`.
  std::mutex mu;
  std::condition_variable cv;
  int own_fd = -1;
  bool dirty = false;
  bool stop = false;
  std::thread syncer;

  void sync_loop();
  DocResult<void> ensure_log();
  void report(std::vector<std::string> notes) {
    for (auto& n : notes) {
      std::fprintf(stderr, "document store: %s\n", n.c_str());
      warnings.push_back(std::move(n));
    }
  }
  bool merge(const std::vector<std::string>& names, bool at_load);
};

// Sleeps until a commit marks the log dirty, then waits out the rest of sync_interval since the
// last sync, so several commits share one fdatasync. Because last_sync starts one interval in the
// past, the first commit is synced at once; a second commit 30 ms later with a 100 ms interval
// waits until 100 ms after that sync.
void Store::Impl::sync_loop() {
  std::unique_lock lock(mu);
  auto last_sync = Clock::now() - options.sync_interval;
  for (;;) {
    cv.wait(lock, [&] { return dirty || stop; });
    if (!stop) {
      // Batch: wait out the rest of the interval unless asked to stop.
      cv.wait_until(lock, last_sync + options.sync_interval, [&] { return stop; });
    }
    if (dirty && own_fd >= 0) {
      dirty = false;
      int fd = own_fd;
      // The lock is released during fdatasync so commit can mark dirty meanwhile; dirty was
      // cleared first, so such a commit triggers another round.
      lock.unlock();
      ::fdatasync(fd);
      lock.lock();
      last_sync = Clock::now();
    }
    // Stop is checked after the sync, so data still dirty when stopping is synced before the
    // thread exits.
    if (stop) return;
  }
}

// Creates our own log lazily, on the first commit that has changes. O_EXCL fails instead of
// appending to an existing file of that name, and if the header cannot be written and synced the
// file is removed, so no log exists without its header.
DocResult<void> Store::Impl::ensure_log() {
  {
    std::lock_guard lock(mu);
    if (own_fd >= 0) return {};
  }
  auto path = dir / own_name;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0)
    return doc::failure("cannot create the document log " + path.string() + ": " + errno_text());
  if (!write_all(fd, LOG_MAGIC) || ::fsync(fd) != 0) {
    auto msg = "cannot write the document log " + path.string() + ": " + errno_text();
    ::close(fd);
    ::unlink(path.c_str());
    return doc::failure(msg);
  }
  sync_dir(dir);
  own_size = off_t(LOG_MAGIC.size());
  std::lock_guard lock(mu);
  own_fd = fd;
  return {};
}

// Reads each other replica's log from its cursor into the document; our own log is skipped because
// its changes are already in memory. Returns whether the document version moved.
bool Store::Impl::merge(const std::vector<std::string>& names, bool at_load) {
  std::vector<std::string> notes;
  auto before = doc.version();
  for (const auto& name : names) {
    if (name == own_name) continue;
    // operator[] creates a fresh cursor for a log seen for the first time.
    detail::read_log(dir / name, cursors[name], doc, notes, at_load);
  }
  report(std::move(notes));
  return doc.version() != before;
}

// The sync thread holds a raw Impl pointer; the destructor joins it before Impl is destroyed.
Store::Store(std::unique_ptr<Impl> impl) : m(std::move(impl)) {
  m->syncer = std::thread([impl = m.get()] { impl->sync_loop(); });
}

// Order matters: commit pending changes, stop and join the sync thread, and only then sync and
// close own_fd, since the thread may still be using it.
Store::~Store() {
  (void)commit();
  {
    std::lock_guard lock(m->mu);
    m->stop = true;
  }
  m->cv.notify_all();
  m->syncer.join();
  if (m->own_fd >= 0) {
    ::fdatasync(m->own_fd);
    ::close(m->own_fd);
  }
  if (m->inotify_fd >= 0) ::close(m->inotify_fd);
}

// Creates missing parent directories and then the folder itself with mode 0700; EEXIST is accepted
// in case another process created it meanwhile.
DocResult<std::unique_ptr<Store>> Store::open_dir(const fs::path& dir, Options options) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return doc::failure("cannot create the document folder " + dir.string() + ": " +
                          errno_text());
  }
  if (!fs::is_directory(dir, ec)) return doc::failure("not a folder: " + dir.string());

  auto impl = std::make_unique<Impl>();
  impl->dir = dir;
  impl->options = options;
  // The log file is named after the document's actor in hex.
  impl->own_name = doc::to_hex(impl->doc.actor()) + ".log";
  // inotify is optional: if it cannot be set up the descriptor stays -1 and poll falls back to
  // timed rescans.
  if (options.watch && options.inotify) {
    // Watch before the first read so nothing appended meanwhile is missed.
    impl->inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl->inotify_fd >= 0 &&
        ::inotify_add_watch(impl->inotify_fd, dir.c_str(),
                            IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0) {
      ::close(impl->inotify_fd);
      impl->inotify_fd = -1;
    }
  }
  impl->merge(detail::list_logs(dir), true);
  return std::unique_ptr<Store>(new Store(std::move(impl)));
}

doc::Document& Store::doc() { return m->doc; }
const doc::Document& Store::doc() const { return m->doc; }
const fs::path& Store::dir() const { return m->dir; }
const std::string& Store::last_error() const { return m->last_error; }
const std::vector<std::string>& Store::warnings() const { return m->warnings; }
int Store::watch_fd() const { return m->inotify_fd; }

// Commits the document, collects our own changes after saved_seq, and appends them as one buffer;
// the background thread is then told to sync. On a failed write saved_seq is unchanged, so the
// same changes are written again on the next commit.
DocResult<void> Store::commit() {
  m->doc.commit();
  auto unsaved = m->doc.changes_of(m->doc.actor(), m->saved_seq);
  if (unsaved.empty()) return {};
  if (auto made = m->ensure_log(); !made) {
    m->last_error = made.error();
    return made;
  }
  std::string buf;
  for (const auto* c : unsaved) buf += encode_record(c->bytes);
  int fd = m->own_fd;  // only this thread changes it
  if (!write_all(fd, buf)) {
    m->last_error = "cannot append to the document log: " + errno_text();
    // Leave no half record behind; the changes stay in memory for the next try.
    if (::ftruncate(fd, m->own_size) != 0) {
      // The torn record is skipped by every reader; nothing more to do here.
    }
    return doc::failure(m->last_error);
  }
  m->own_size += off_t(buf.size());
  m->saved_seq = unsaved.back()->seq;
  m->last_error.clear();
  {
    std::lock_guard lock(m->mu);
    m->dirty = true;
  }
  m->cv.notify_all();
  return {};
}

// Unlike commit, waits for the data to reach the disk instead of leaving it to the sync thread.
DocResult<void> Store::flush() {
  auto done = commit();
  if (!done) return done;
  if (m->own_fd >= 0 && ::fdatasync(m->own_fd) != 0)
    return doc::failure("cannot sync the document log: " + errno_text());
  return {};
}

// Never blocks: with inotify it polls with a zero timeout, otherwise it reports whether the rescan
// interval has passed.
bool Store::has_pending() const {
  if (!m->options.watch) return false;
  if (m->inotify_fd >= 0) {
    pollfd p{m->inotify_fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  return Clock::now() - m->last_scan >= RESCAN_INTERVAL;
}

// Commits first, then collects the log names named by inotify events, or lists every log after an
// event-queue overflow or, without inotify, once per rescan interval.
bool Store::poll() {
  (void)commit();
  if (!m->options.watch) return false;
  bool rescan = false;
  std::vector<std::string> names;
  if (m->inotify_fd >= 0) {
    alignas(inotify_event) char buf[8192];
    for (;;) {
      auto n = ::read(m->inotify_fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // Events have variable length: a fixed header followed by ev->len name bytes.
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        if (ev->mask & IN_Q_OVERFLOW) rescan = true;
        if (ev->len > 0) {
          std::string name(ev->name);
          if (detail::is_log_name(name)) names.push_back(std::move(name));
        }
        p += sizeof(inotify_event) + ev->len;
      }
    }
  } else if (Clock::now() - m->last_scan >= RESCAN_INTERVAL) {
    rescan = true;
  }
  if (rescan) {
    m->last_scan = Clock::now();
    names = detail::list_logs(m->dir);
  }
  if (names.empty()) return false;
  // One file often produces several events, so names are sorted and deduplicated before merging.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return m->merge(names, false);
}

}  // namespace vorn_ui::persist
