/*
 * Counts UTF-8 code points and implements splice for two text objects. MemoryTextObject edits its
 * own string by byte range and counts versions and splices. DocTextObject converts the byte range
 * within the caller's `before` text into a code-point index and count before handing the edit to
 * its document.
 */
#include "vorn_ui/text_object.h"

#include <cstring>

namespace vorn_ui {

std::size_t count_code_points(std::string_view text) {
  // Eight bytes at a time: a byte starts a code point unless it is 10xxxxxx.
  std::size_t n = 0, i = 0;
  const char* p = text.data();
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    // A flag survives only for bytes whose top bit is 1 and next bit 0, so 0xA9 is counted as a
    // continuation byte and 0xC3 is not.
    std::uint64_t cont = (w & 0x8080808080808080ull) & ((~w & 0x4040404040404040ull) << 1);
    n += 8 - static_cast<std::size_t>(__builtin_popcountll(cont));
  }
  for (; i < text.size(); ++i) n += (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80;
  return n;
}

bool MemoryTextObject::splice(std::string_view, std::size_t pos, std::size_t del,
                              std::string_view insert) {
  // Out-of-range input returns false and leaves the text and both counters unchanged.
  if (pos > m_text.size() || del > m_text.size() - pos) return false;
  m_text.replace(pos, del, insert);
  ++m_version;
  ++m_splices;
  return true;
}

void MemoryTextObject::replace(std::string text) {
  m_text = std::move(text);
  ++m_version;
}

bool DocTextObject::splice(std::string_view before, std::size_t pos, std::size_t del,
                           std::string_view insert) {
  if (pos > before.size() || del > before.size() - pos) return false;
  // Example: with before "héllo", pos 3 and del 1 become code-point index 2 and count 1.
  std::size_t at = count_code_points(before.substr(0, pos));
  std::size_t count = count_code_points(before.substr(pos, del));
  return m_doc->splice_text(m_obj, at, count, insert).has_value();
}

bool DocTextObject::same_as(const TextObject& other) const {
  auto* o = dynamic_cast<const DocTextObject*>(&other);
  // Equal only when both refer to the same document and the same object in it.
  return o && o->m_doc == m_doc && o->m_obj == m_obj;
}

}  // namespace vorn_ui
