/*
 * Keeps a sequence's elements in an ordered row of chunks, with m_where mapping every element id
 * to the chunk holding it and each chunk knowing its position and visible count. integrate places
 * new elements, split halves a chunk that grows past CHUNK_MAX, and remove only marks an element
 * deleted, so chunk and total visible counts must change together. Index lookups walk those counts
 * rather than the elements.
 */
#include "sequence.h"

namespace vorn_ui::doc::detail {
namespace {
constexpr std::size_t CHUNK_MAX = 512;
}

// Chunks are copied one by one and m_where rebuilt to point at the copies, since the other's
// pointers lead into its own chunks.
Sequence::Sequence(const Sequence& other) : m_visible(other.m_visible) {
  m_chunks.reserve(other.m_chunks.size());
  m_where.reserve(other.m_where.size());
  for (const auto& c : other.m_chunks) {
    m_chunks.push_back(std::make_unique<Chunk>(*c));
    for (const auto& e : c->elems) m_where.emplace(e.id, m_chunks.back().get());
  }
}

// Returns the chunk's size when the id is not in it.
std::size_t Sequence::offset_in(const Chunk& c, const ObjId& id) const {
  // Backwards: typing at the end references the last element.
  for (std::size_t i = c.elems.size(); i-- > 0;)
    if (c.elems[i].id == id) return i;
  return c.elems.size();
}

const Elem* Sequence::find(const ObjId& id) const {
  auto it = m_where.find(id);
  if (it == m_where.end()) return nullptr;
  return &it->second->elems[offset_in(*it->second, id)];
}

const Elem* Sequence::at_visible(std::size_t index) const {
  if (index >= m_visible) return nullptr;
  auto in_chunk = [](const Chunk& c, std::size_t k) -> const Elem* {
    for (const auto& e : c.elems)
      if (!e.deleted && k-- == 0) return &e;
    return nullptr;
  };
  if (index < m_visible / 2) {
    for (const auto& c : m_chunks) {
      if (index < c->visible) return in_chunk(*c, index);
      index -= c->visible;
    }
  } else {
    // With 10 visible, index 8 gives from_end 1, the second-last visible element, found by walking
    // chunks from the back.
    std::size_t from_end = m_visible - 1 - index;  // 0 = last visible
    for (auto it = m_chunks.rbegin(); it != m_chunks.rend(); ++it) {
      const auto& c = **it;
      if (from_end < c.visible) return in_chunk(c, c.visible - 1 - from_end);
      from_end -= c.visible;
    }
  }
  return nullptr;
}

bool Sequence::integrate(const ObjId& ref, const Elem& e, const Greater& greater) {
  if (e.id.counter == 0 || m_where.count(e.id)) return false;
  if (m_chunks.empty()) m_chunks.push_back(std::make_unique<Chunk>());
  std::size_t ci = 0, pos = 0;
  if (ref.counter != 0) {
    auto it = m_where.find(ref);
    if (it == m_where.end()) return false;
    ci = it->second->index;
    pos = offset_in(*it->second, ref) + 1;
  }
  // Walks right past every element whose id is greater than the new one, entering the next chunk
  // only when its first element is greater too; it stops at the first element that is not greater.
  for (;;) {
    auto& elems = m_chunks[ci]->elems;
    if (pos == elems.size()) {
      if (ci + 1 < m_chunks.size() && !m_chunks[ci + 1]->elems.empty() &&
          greater(m_chunks[ci + 1]->elems.front().id, e.id)) {
        ++ci;
        pos = 0;
        continue;
      }
      break;
    }
    if (!greater(elems[pos].id, e.id)) break;
    ++pos;
  }
  auto& chunk = *m_chunks[ci];
  chunk.elems.insert(chunk.elems.begin() + std::ptrdiff_t(pos), e);
  m_where.emplace(e.id, &chunk);
  if (!e.deleted) {
    ++chunk.visible;
    ++m_visible;
  }
  if (chunk.elems.size() > CHUNK_MAX) split(ci);
  return true;
}

// The upper half moves to a new chunk right after this one: 513 elements leave 256 here and move
// 257. Later chunks are renumbered because integrate and visible_before rely on index.
void Sequence::split(std::size_t ci) {
  auto& src = *m_chunks[ci];
  auto fresh = std::make_unique<Chunk>();
  auto half = src.elems.size() / 2;
  fresh->elems.assign(src.elems.begin() + std::ptrdiff_t(half), src.elems.end());
  src.elems.resize(half);
  for (const auto& e : fresh->elems) {
    m_where[e.id] = fresh.get();
    if (!e.deleted) ++fresh->visible;
  }
  src.visible -= fresh->visible;
  m_chunks.insert(m_chunks.begin() + std::ptrdiff_t(ci + 1), std::move(fresh));
  for (std::size_t i = ci + 1; i < m_chunks.size(); ++i) m_chunks[i]->index = i;
}

bool Sequence::remove(const ObjId& id, bool* changed) {
  *changed = false;
  auto it = m_where.find(id);
  if (it == m_where.end()) return false;
  auto& chunk = *it->second;
  auto& e = chunk.elems[offset_in(chunk, id)];
  // Deleting twice still returns true but leaves changed false and the counts untouched.
  if (!e.deleted) {
    e.deleted = true;
    --chunk.visible;
    --m_visible;
    *changed = true;
  }
  return true;
}

std::optional<std::size_t> Sequence::visible_before(const ObjId& id, bool inclusive) const {
  auto it = m_where.find(id);
  if (it == m_where.end()) return std::nullopt;
  const auto& chunk = *it->second;
  std::size_t n = 0;
  for (std::size_t i = 0; i < chunk.index; ++i) n += m_chunks[i]->visible;
  for (const auto& e : chunk.elems) {
    if (e.id == id) return n + ((inclusive && !e.deleted) ? 1 : 0);
    if (!e.deleted) ++n;
  }
  return n;
}

}  // namespace vorn_ui::doc::detail
