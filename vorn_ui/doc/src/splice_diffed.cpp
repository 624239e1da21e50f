/*
 * Turns a wanted text into at most one splice: the code points shared at the start and at the end
 * of the current and the wanted text are kept, and only the middle between them is deleted and
 * inserted again.
 */
#include <algorithm>

#include "vorn_ui/doc.h"
#include "wire.h"

namespace vorn_ui::doc {

Result<void> splice_text_diffed(Document& doc, ObjId text, std::string_view new_text) {
  auto kind = doc.kind(text);
  if (kind != ObjKind::Text) return fail("object is not a text");
  auto want = wire::decode_utf8(new_text);
  if (!want) return fail("text is not valid UTF-8");
  auto have = *wire::decode_utf8(doc.text(text));
  std::size_t prefix = 0;
  auto limit = std::min(have.size(), want->size());
  while (prefix < limit && have[prefix] == (*want)[prefix]) ++prefix;
  std::size_t suffix = 0;
  // Bounded by limit - prefix so the suffix never overlaps the prefix: "aaa" to "aa" gives prefix
  // 2, suffix 0, one code point deleted.
  while (suffix < limit - prefix &&
         have[have.size() - 1 - suffix] == (*want)[want->size() - 1 - suffix])
    ++suffix;
  auto del = have.size() - prefix - suffix;
  std::string insert;
  for (std::size_t i = prefix; i < want->size() - suffix; ++i)
    wire::append_utf8(insert, (*want)[i]);
  if (del == 0 && insert.empty()) return {};
  return doc.splice_text(text, prefix, del, insert);
}

}  // namespace vorn_ui::doc
