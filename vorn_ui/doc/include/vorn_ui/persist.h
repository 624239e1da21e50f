#pragma once
// Keeps a doc::Document in a directory and in step with other replicas.
//
// Layout: DIR/<actor hex>.log, one append-only log per actor (each Store writes only its own,
// created on its first commit). A log is the 8-byte magic "VORNDOC1" followed by records:
//   u32 little-endian payload length | u32 little-endian CRC-32 of payload | payload
// where the payload is a change's canonical bytes. A damaged record is skipped and reading goes
// on at the next intact one; a torn or damaged end is ignored (both reported on stderr).
//
// Location: $VORN_DOC_DIR when set, else $XDG_DATA_HOME/<app id> (else ~/.local/share/<app
// id>). A created directory is readable by its owner only (0700, logs 0600).
//
// Frame-loop use (UI thread): call poll() once per frame. It commits and saves local edits
// (typing gathers for up to `commit_delay`, 200 ms, into one change) and merges what other
// replicas appended. The directory is watched with inotify; watch_fd() is readable when
// something changed there or gathered edits are due, so an event loop must add it to its
// notifier and request a frame (then call poll()). Without inotify (watch_fd() == -1) poll()
// rescans the folder at most every 500 ms, so an idle loop should then call it on a timer. Commits
// are written to the log at once; a background thread fsyncs them within `sync_interval` (200 ms),
// batching commits made meanwhile; flush() and the destructor fsync at once.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vorn_ui/doc.h"
#include "vorn_ui/result.h"

namespace vorn_ui::persist {

// Environment variable naming the document directory; overrides the default location.
inline constexpr const char* DIR_ENV = "VORN_DOC_DIR";

// $VORN_DOC_DIR, else $XDG_DATA_HOME/<app_id>, else $HOME/.local/share/<app_id>.
Result<std::filesystem::path> default_dir(std::string_view app_id);

struct Options {
  bool watch = true;    // merge other replicas' appends in poll()
  bool inotify = true;  // false: rescan every 500 ms instead (as when inotify is unavailable)
  std::chrono::milliseconds sync_interval{200};
  // poll() lets open edits (typing) gather this long before committing them as one change;
  // a timer in watch_fd() wakes the loop when they are due. Used only with inotify.
  std::chrono::milliseconds commit_delay{200};
};

class Store {
 public:
  // Creates the directory when missing (0700), loads every log, starts watching.
  static Result<std::unique_ptr<Store>> open_dir(const std::filesystem::path& dir,
                                                 Options options = {});
  ~Store();  // saves open edits and fsyncs
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  doc::Document& doc();
  const doc::Document& doc() const;
  const std::filesystem::path& dir() const;

  // Commits open edits and appends every unsaved local change to this replica's log.
  // Durable within sync_interval. On a write failure nothing is lost from memory; the next
  // commit() or poll() retries.
  Result<void> commit();
  // commit() then fsync now.
  Result<void> flush();
  // Per-frame hook: commit and save (open edits once they are `commit_delay` old), then
  // merge records other replicas appended. True when the document changed through a merge.
  bool poll();
  // poll() has something to do: the directory changed or gathered edits are due (no I/O).
  bool has_pending() const;
  // Descriptor readable when poll() has something to do, or -1. Owned by the Store.
  int watch_fd() const;
  // Last commit failure, empty when the last commit succeeded.
  const std::string& last_error() const;
  // Problems met while reading logs (torn or corrupt records), also printed on stderr.
  const std::vector<std::string>& warnings() const;

 private:
  struct Impl;
  explicit Store(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m;
};

// Opens the application's document at default_dir(app_id).
Result<std::unique_ptr<Store>> open(std::string_view app_id);

// Reads a document directory without writing, watching or creating anything (inspector).
Result<doc::Document> load_dir(const std::filesystem::path& dir,
                               std::vector<std::string>* warnings = nullptr);

// ---- log record codec (shared by the store, the inspector and the fuzz target) ----
inline constexpr std::string_view LOG_MAGIC = "VORNDOC1";

struct LogScan {
  std::vector<std::string_view> records;  // payloads of the intact records, in order
  std::size_t good_bytes = 0;             // offset just past the last intact record
  std::string problem;                    // why reading stopped early; empty at a clean end
  std::vector<std::string> skipped;       // damaged stretches passed over, with their bytes
  bool incomplete = false;  // stopped at a record running past the end (may be mid-write)
};
// Splits log bytes (starting with the magic) into records. Never fails; see `problem`.
LogScan scan_log(std::string_view bytes);
// Like scan_log for the records that follow the magic; `base` is where `bytes` start in the
// file (only used in messages). good_bytes counts from the start of `bytes`.
LogScan scan_records(std::string_view bytes, std::size_t base = 0);
// One record: header + payload.
std::string encode_record(std::string_view payload);

}  // namespace vorn_ui::persist
