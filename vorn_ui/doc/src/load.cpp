// Finding and reading the logs of a document directory; the default location.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "log_reader.h"
#include "vorn_ui/persist.h"
#include "vorn_ui/xdg.h"

namespace vorn_ui::persist {
namespace fs = std::filesystem;

namespace detail {

// Accepts exactly 32 lower-case hex digits followed by .log; upper-case digits or any other length
// are rejected.
bool is_log_name(std::string_view name) {
  if (name.size() != 36 || name.substr(32) != ".log") return false;
  return std::all_of(name.begin(), name.begin() + 32,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// An error opening or stepping through the folder ends the listing with what was found so far;
// sorting makes the reading order the same on every run.
std::vector<std::string> list_logs(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    auto name = it->path().filename().string();
    if (is_log_name(name)) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void read_log(const fs::path& file, LogCursor& cur, doc::Document& doc,
              std::vector<std::string>& warnings, bool report_incomplete) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;  // gone or not readable yet; the next scan tries again
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return;
  }
  auto size = std::uint64_t(st.st_size);
  // A different inode means the file was replaced and a smaller size means it was truncated;
  // either way the cursor, including the reported problem, starts over at zero.
  if (st.st_ino != cur.inode || size < cur.offset) cur = LogCursor{0, st.st_ino, {}};
  if (size == cur.offset) {
    ::close(fd);
    return;
  }
  std::string bytes(size - cur.offset, '\0');
  std::size_t got = 0;
  // A failed or zero-length read ends the loop and the buffer is cut to what arrived; EINTR just
  // retries.
  while (got < bytes.size()) {
    auto n = ::pread(fd, bytes.data() + got, bytes.size() - got, off_t(cur.offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += std::size_t(n);
  }
  ::close(fd);
  bytes.resize(got);
  // Only a read from offset zero checks the file header; later reads scan records alone, with the
  // offset as base so messages give positions in the file.
  auto scan = cur.offset == 0 ? scan_log(bytes) : scan_records(bytes, cur.offset);
  auto name = file.filename().string();
  for (auto& s : scan.skipped) warnings.push_back(name + ": " + s);
  for (auto rec : scan.records) {
    // apply_change checks and hashes the bytes itself; decoding here first would do it twice.
    doc::Change change;
    change.bytes.assign(rec);
    if (auto applied = doc.apply_change(std::move(change)); !applied)
      warnings.push_back(name + ": skipping an unreadable change: " + applied.error());
  }
  // The cursor moves only past the last intact record, so a record still being written is read
  // again in full next time.
  cur.offset += scan.good_bytes;
  // An incomplete tail is reported only when asked, and the same problem text is not reported
  // twice in a row for one file.
  if (!scan.problem.empty() && (report_incomplete || !scan.incomplete) &&
      scan.problem != cur.reported) {
    warnings.push_back(name + ": ignoring the damaged end of the log: " + scan.problem);
    cur.reported = scan.problem;
  }
}

void salvage_after_damage(doc::Document& doc, std::vector<std::string>& warnings) {
  // Without damage a waiting change waits for a log still on its way (a file-sync tool
  // delivering out of order), so it keeps waiting.
  if (warnings.empty() || doc.waiting_count() == 0) return;
  auto n = doc.apply_waiting_despite_gaps();
  warnings.push_back(std::to_string(n) + (n == 1 ? " change" : " changes") +
                     " depended on a damaged record and " + (n == 1 ? "was" : "were") +
                     " loaded without what it lost");
}

}  // namespace detail

Result<fs::path> default_dir(std::string_view app_id) {
  // A non-empty override from the environment is used as given, without the checks below.
  if (const char* over = std::getenv(DIR_ENV); over && *over) return fs::path(over);
  // The explicit length keeps the NUL in the set of forbidden characters; the literal alone would
  // end before it.
  if (app_id.empty() || app_id == "." || app_id == ".." ||
      app_id.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    return fail("invalid application identifier for the document folder");
  if (auto data = xdg_dir("XDG_DATA_HOME", ".local/share")) return *data / app_id;
  return fail("cannot find the home folder for the document (HOME is not set)");
}

Result<std::unique_ptr<Store>> open(std::string_view app_id) {
  return Store::open_dir(VORN_TRY(default_dir(app_id)));
}

Result<doc::Document> load_dir(const fs::path& dir, std::vector<std::string>* warnings) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return fail("no document folder at " + dir.string());
  std::vector<std::string> notes;
  doc::Document d;
  // Each log is read once with a fresh cursor and incomplete tails reported; damaged gaps are
  // salvaged only after every log is in.
  for (const auto& name : detail::list_logs(dir)) {
    detail::LogCursor cur;
    detail::read_log(dir / name, cur, d, notes, true);
  }
  detail::salvage_after_damage(d, notes);
  if (warnings) *warnings = std::move(notes);
  return d;
}

}  // namespace vorn_ui::persist
