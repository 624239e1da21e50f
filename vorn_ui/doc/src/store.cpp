// A document kept in a directory: our own append-only log, other replicas' logs merged as
// they grow, fsync batched on a small background thread.
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "log_reader.h"
#include "vorn_ui/persist.h"

namespace vorn_ui::persist {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto RESCAN_INTERVAL = std::chrono::milliseconds(500);
// After a failed append (disk full, file too large) the loop is woken this often to try again,
// so what is held in memory reaches the disk once space returns, typing or not.
constexpr auto RETRY_INTERVAL = std::chrono::milliseconds(1000);

std::string errno_text() { return std::strerror(errno); }

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    auto n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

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
  std::map<std::string, detail::LogCursor> cursors;  // other replicas' logs
  std::string own_name;
  std::uint64_t saved_seq = 0;
  off_t own_size = 0;
  int inotify_fd = -1;
  // Typing is committed in batches: open edits wait up to options.commit_delay, and a timer
  // in the watched epoll set wakes the event loop when they are due.
  int timer_fd = -1;
  int epoll_fd = -1;
  std::optional<Clock::time_point> open_since;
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
  Result<void> ensure_log();
  // Appends every committed local change not yet in the log.
  Result<void> save();
  void setup_batching();
  void wake_in(std::chrono::nanoseconds wait);
  void commit_when_due();
  void report(std::vector<std::string> notes) {
    for (auto& n : notes) {
      std::fprintf(stderr, "document store: %s\n", n.c_str());
      warnings.push_back(std::move(n));
    }
  }
  bool merge(const std::vector<std::string>& names, bool at_load);
};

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
      lock.unlock();
      ::fdatasync(fd);
      lock.lock();
      last_sync = Clock::now();
    }
    if (stop) return;
  }
}

Result<void> Store::Impl::ensure_log() {
  {
    std::lock_guard lock(mu);
    if (own_fd >= 0) return {};
  }
  auto path = dir / own_name;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return fail("cannot create the document log " + path.string() + ": " + errno_text());
  if (!write_all(fd, LOG_MAGIC) || ::fsync(fd) != 0) {
    auto msg = "cannot write the document log " + path.string() + ": " + errno_text();
    ::close(fd);
    ::unlink(path.c_str());
    return fail(msg);
  }
  sync_dir(dir);
  own_size = off_t(LOG_MAGIC.size());
  std::lock_guard lock(mu);
  own_fd = fd;
  return {};
}

void Store::Impl::setup_batching() {
  if (inotify_fd < 0 || options.commit_delay.count() <= 0) return;
  timer_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  epoll_fd = ::epoll_create1(EPOLL_CLOEXEC);
  epoll_event in{}, timer{};
  in.events = timer.events = EPOLLIN;
  in.data.fd = inotify_fd;
  timer.data.fd = timer_fd;
  if (timer_fd < 0 || epoll_fd < 0 || ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, inotify_fd, &in) != 0 ||
      ::epoll_ctl(epoll_fd, EPOLL_CTL_ADD, timer_fd, &timer) != 0) {
    // Without the timer every poll() commits at once, which is only less compact.
    if (timer_fd >= 0) ::close(timer_fd);
    if (epoll_fd >= 0) ::close(epoll_fd);
    timer_fd = epoll_fd = -1;
  }
}

bool Store::Impl::merge(const std::vector<std::string>& names, bool at_load) {
  std::vector<std::string> notes;
  auto before = doc.version();
  for (const auto& name : names) {
    if (name == own_name) continue;
    detail::read_log(dir / name, cursors[name], doc, notes, at_load);
  }
  if (at_load) detail::salvage_after_damage(doc, notes);
  report(std::move(notes));
  return doc.version() != before;
}

Store::Store(std::unique_ptr<Impl> impl) : m(std::move(impl)) {
  m->syncer = std::thread([impl = m.get()] { impl->sync_loop(); });
}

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
  for (int fd : {m->inotify_fd, m->timer_fd, m->epoll_fd})
    if (fd >= 0) ::close(fd);
}

Result<std::unique_ptr<Store>> Store::open_dir(const fs::path& dir, Options options) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
      return fail("cannot create the document folder " + dir.string() + ": " + errno_text());
  }
  if (!fs::is_directory(dir, ec)) return fail("not a folder: " + dir.string());

  auto impl = std::make_unique<Impl>();
  impl->dir = dir;
  impl->options = options;
  impl->own_name = doc::to_hex(impl->doc.actor()) + ".log";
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
  impl->setup_batching();
  impl->merge(detail::list_logs(dir), true);
  return std::unique_ptr<Store>(new Store(std::move(impl)));
}

doc::Document& Store::doc() { return m->doc; }
const doc::Document& Store::doc() const { return m->doc; }
const fs::path& Store::dir() const { return m->dir; }
const std::string& Store::last_error() const { return m->last_error; }
const std::vector<std::string>& Store::warnings() const { return m->warnings; }
int Store::watch_fd() const { return m->epoll_fd >= 0 ? m->epoll_fd : m->inotify_fd; }

Result<void> Store::Impl::save() {
  auto unsaved = doc.changes_of(doc.actor(), saved_seq);
  if (unsaved.empty()) return {};
  if (auto made = ensure_log(); !made) {
    last_error = made.error();
    wake_in(RETRY_INTERVAL);
    return made;
  }
  std::string buf;
  for (const auto* c : unsaved) buf += encode_record(c->bytes);
  if (!write_all(own_fd, buf)) {  // own_fd is only changed on this thread
    last_error = "cannot append to the document log: " + errno_text();
    // Leave no half record behind; the changes stay in memory for the next try.
    if (::ftruncate(own_fd, own_size) != 0) {
      // The torn record is skipped by every reader; nothing more to do here.
    }
    wake_in(RETRY_INTERVAL);
    return fail(last_error);
  }
  own_size += off_t(buf.size());
  saved_seq = unsaved.back()->seq;
  last_error.clear();
  {
    std::lock_guard lock(mu);
    dirty = true;
  }
  cv.notify_all();
  return {};
}

Result<void> Store::commit() {
  m->doc.commit();
  m->open_since.reset();
  return m->save();
}

Result<void> Store::flush() {
  VORN_TRY(commit());
  if (m->own_fd >= 0 && ::fdatasync(m->own_fd) != 0)
    return fail("cannot sync the document log: " + errno_text());
  return {};
}

bool Store::has_pending() const {
  if (!m->options.watch) return false;
  if (int fd = watch_fd(); fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  return Clock::now() - m->last_scan >= RESCAN_INTERVAL;
}

void Store::Impl::wake_in(std::chrono::nanoseconds wait) {
  if (timer_fd < 0) return;  // without the timer the loop polls on its own schedule
  auto ns = wait.count();
  itimerspec spec{};
  // An earlier wake already set (edits due before the next retry) stands.
  if (::timerfd_gettime(timer_fd, &spec) == 0 &&
      (spec.it_value.tv_sec != 0 || spec.it_value.tv_nsec != 0) &&
      spec.it_value.tv_sec * 1'000'000'000LL + spec.it_value.tv_nsec <= ns)
    return;
  spec = {};
  spec.it_value.tv_sec = time_t(ns / 1'000'000'000);
  spec.it_value.tv_nsec = long(std::max<long long>(ns % 1'000'000'000, 1));
  ::timerfd_settime(timer_fd, 0, &spec, nullptr);
}

void Store::Impl::commit_when_due() {
  if (timer_fd >= 0) {
    std::uint64_t expirations = 0;
    (void)!::read(timer_fd, &expirations, sizeof expirations);
  }
  if (doc.has_uncommitted() && timer_fd >= 0) {
    auto now = Clock::now();
    if (!open_since) open_since = now;
    auto due = *open_since + options.commit_delay;
    if (now < due) {
      wake_in(due - now);
      (void)save();  // changes sealed elsewhere (an action) are not held back
      return;
    }
  }
  doc.commit();
  open_since.reset();
  (void)save();
}

bool Store::poll() {
  m->commit_when_due();
  if (!m->options.watch) return false;
  bool rescan = false;
  std::vector<std::string> names;
  if (m->inotify_fd >= 0) {
    alignas(inotify_event) char buf[8192];
    for (;;) {
      auto n = ::read(m->inotify_fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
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
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  bool changed = m->merge(names, false);
  // Merging seals open local edits into a change of their own; keep it no longer unsaved.
  if (changed) (void)m->save();
  return changed;
}

}  // namespace vorn_ui::persist
