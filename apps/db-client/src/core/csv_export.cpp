/*
 * Turns a QueryResult into CSV. Each cell goes through render_cell, csv_field quotes each field,
 * and csv_record joins one row with commas and ends it with a line feed. write_csv_file creates
 * the file exclusively, then writes the header record and one record per row through write_all.
 * The descriptor is owned by File, so every early return from DBC_TRY closes it.
 */
#include "core/csv_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace db_client {
namespace {

bool needs_formula_guard(std::string_view text) {
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) continue;
    // Only the first byte above space that is not DEL decides: " -5" and "=A1" are guarded, but
    // "a=1" is not.
    return c == '=' || c == '+' || c == '-' || c == '@';
  }
  return false;
}

std::string system_failure(int err) {
  return "CSV export failed: " + std::string(std::strerror(err));
}

// Closes on every path out.
class File {
 public:
  explicit File(int fd) : m_fd(fd) {}
  ~File() {
    if (m_fd >= 0) ::close(m_fd);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd() const { return m_fd; }
  // Reports a failing close too: on some file systems that is where a write error shows.
  int close() {
    int rc = ::close(m_fd);
    // Marking the descriptor closed keeps the destructor from closing it a second time.
    m_fd = -1;
    return rc;
  }

 private:
  int m_fd;
};

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(system_failure(errno));
    }
    // A short write leaves the remaining bytes for the next pass, and EINTR retries the write
    // without losing any bytes.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace

std::string csv_field(std::string_view text) {
  std::string out = "\"";
  if (needs_formula_guard(text)) out += '\'';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string csv_record(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += csv_field(fields[i]);
  }
  line += '\n';
  return line;
}

Result<size_t> write_csv_file(const std::string& path, const QueryResult& result) {
  // O_EXCL: a file already at the path is never touched.
  File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (file.fd() < 0) return fail(system_failure(errno));
  DBC_TRY(write_all(file.fd(), csv_record(result.columns)));
  size_t written = 0;
  std::vector<std::string> fields;
  for (const auto& row : result.rows) {
    fields.clear();
    for (const auto& cell : row) fields.push_back(render_cell(cell));
    DBC_TRY(write_all(file.fd(), csv_record(fields)));
    // Counts data rows only; the header record is not included.
    ++written;
  }
  if (file.close() != 0) return fail(system_failure(errno));
  return written;
}

std::string export_success_text(size_t rows, std::string_view path) {
  return "Exported " + std::to_string(rows) + " rows to " + utf8_lossy(path);
}

}  // namespace db_client
