#pragma once
// Replicated growable array behind lists and text. Elements are never removed, only marked
// deleted, so every id stays a valid insertion reference. Elements live in chunks of a few
// hundred so that finding an index, inserting and deleting stay cheap on long texts.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "vorn_ui/doc.h"

namespace vorn_ui::doc::detail {

struct IdHash {
  std::size_t operator()(const ObjId& id) const {
    return std::hash<std::uint64_t>()(id.counter * 0x9e3779b97f4a7c15ULL ^ id.actor);
  }
};

struct Elem {
  ObjId id;
  char32_t ch = 0;  // text objects only
  bool deleted = false;
};

class Sequence {
 public:
  // Orders concurrent elements: true when a's id is greater than b's.
  using Greater = std::function<bool(const ObjId&, const ObjId&)>;

  Sequence() = default;
  Sequence(const Sequence& other);
  Sequence& operator=(const Sequence&) = delete;
  Sequence(Sequence&&) noexcept = default;
  Sequence& operator=(Sequence&&) noexcept = default;

  std::size_t visible() const { return m_visible; }
  bool contains(const ObjId& id) const { return m_where.count(id) != 0; }
  const Elem* find(const ObjId& id) const;
  // The index-th element that is not deleted.
  const Elem* at_visible(std::size_t index) const;
  // Places `e` after `ref` (counter 0 = the start), past any concurrent sibling with a
  // greater id. False when `ref` is unknown or the id is taken.
  bool integrate(const ObjId& ref, const Elem& e, const Greater& greater);
  // Marks an element deleted; false when unknown. `changed` tells whether it was visible.
  bool remove(const ObjId& id, bool* changed);
  // Number of visible elements before `id`, counting `id` itself when visible and inclusive.
  std::optional<std::size_t> visible_before(const ObjId& id, bool inclusive) const;

  template <class F>
  void for_each_visible(F&& f) const {
    for (const auto& c : m_chunks)
      for (const auto& e : c->elems)
        if (!e.deleted) f(e);
  }

 private:
  struct Chunk {
    std::vector<Elem> elems;
    std::size_t visible = 0;
    std::size_t index = 0;  // position in m_chunks
  };
  std::size_t offset_in(const Chunk& c, const ObjId& id) const;
  void split(std::size_t ci);

  std::vector<std::unique_ptr<Chunk>> m_chunks;
  std::unordered_map<ObjId, Chunk*, IdHash> m_where;
  std::size_t m_visible = 0;
};

}  // namespace vorn_ui::doc::detail
