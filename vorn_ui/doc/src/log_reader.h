#pragma once
// Reading other replicas' logs, from the start or from where the last read stopped.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vorn_ui/doc.h"

namespace vorn_ui::persist::detail {

// "<32 lower-case hex digits>.log"
bool is_log_name(std::string_view name);
std::vector<std::string> list_logs(const std::filesystem::path& dir);

struct LogCursor {
  std::uint64_t offset = 0;  // just past the last intact record read
  ino_t inode = 0;
  std::string reported;  // last problem reported, so a damaged tail is reported once
};

// Applies to `doc` every intact record appended to `file` since `cur` (a change whose deps
// are missing waits inside the document). A replaced or shrunk file is read again from the
// start; changes already known are ignored. Damage is added to `warnings`; a record still
// running past the end is reported only when `report_incomplete` (at load, not while another
// replica may be mid-write).
void read_log(const std::filesystem::path& file, LogCursor& cur, doc::Document& doc,
              std::vector<std::string>& warnings, bool report_incomplete);

// After the first reading of a folder: when damage was met, changes that wait for a lost
// record are applied as far as they can be (see Document::apply_waiting_despite_gaps), and the
// note says how many.
void salvage_after_damage(doc::Document& doc, std::vector<std::string>& warnings);

}  // namespace vorn_ui::persist::detail
