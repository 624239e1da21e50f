// Feeds arbitrary bytes to the log reader as a whole log file: every intact record is
// decoded and applied to a document, which is then read back in full.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vorn_ui/persist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vorn_ui;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto scan = persist::scan_log(bytes);
  doc::Document d;
  for (auto rec : scan.records) {
    auto change = doc::decode_change(rec);
    if (change) (void)d.apply_change(std::move(*change));
  }
  // Raw bytes as one change, too: the fuzzer reaches the decoder without a valid frame.
  if (auto change = doc::decode_change(bytes)) (void)d.apply_change(std::move(*change));
  (void)doc::to_json(d, 0);
  (void)doc::heads_text(d.heads());
  // Edit on top of whatever was loaded.
  for (const auto& key : d.keys(doc::ROOT)) {
    if (auto t = doc::as_object(d.get(doc::ROOT, key), doc::ObjKind::Text))
      (void)doc::splice_text_diffed(d, *t, "fuzz");
  }
  d.commit();
  return 0;
}
