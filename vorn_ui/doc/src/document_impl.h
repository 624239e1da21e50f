#pragma once
// Internal state of a Document, shared by the edit and the change-handling halves.
#include <deque>
#include <map>
#include <set>
#include <unordered_map>

#include "change_body.h"
#include "sequence.h"
#include "vorn_ui/doc.h"

namespace vorn_ui::doc::detail {

struct HashHash {
  std::size_t operator()(const ChangeHash& h) const {
    std::size_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | h[i];
    return v;
  }
};
struct ActorHash {
  std::size_t operator()(const ActorId& a) const {
    std::size_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | a[i];
    return v;
  }
};

struct MapEntry {
  ObjId op;  // last writer
  bool present = false;
  Value value;
};

struct Obj {
  ObjKind kind = ObjKind::Map;
  std::map<std::string, MapEntry, std::less<>> entries;  // map, table
  Sequence seq;                                          // list, text
  std::unordered_map<ObjId, Value, IdHash> values;       // list element values
};

}  // namespace vorn_ui::doc::detail

namespace vorn_ui::doc {

struct Document::Impl {
  std::vector<ActorId> actors;
  std::uint32_t self = 0;  // index of this document's own actor
  std::unordered_map<ActorId, std::uint32_t, detail::ActorHash> actor_index;
  std::unordered_map<ObjId, detail::Obj, detail::IdHash> objects;
  std::uint64_t max_op = 0;
  std::uint64_t version = 0;

  // Applied changes, in the order applied (which respects deps).
  std::deque<Change> log;  // deque: Change pointers handed out stay valid
  std::unordered_map<ChangeHash, std::size_t, detail::HashHash> by_hash;
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> by_actor;  // log indexes
  std::set<ChangeHash> heads;
  std::uint64_t own_seq = 0;

  // Changes whose deps have not all arrived, and who waits for which hash.
  std::unordered_map<ChangeHash, Change, detail::HashHash> waiting;
  std::unordered_map<ChangeHash, std::vector<ChangeHash>, detail::HashHash> waiters;

  // Open local operations (ids use this document's actor indexes).
  std::vector<detail::Op> pending;
  std::uint64_t pending_start = 0;

  explicit Impl(const ActorId& own);

  std::uint32_t intern(const ActorId& a);
  bool greater(const ObjId& a, const ObjId& b) const {
    if (a.counter != b.counter) return a.counter > b.counter;
    return actors[a.actor] > actors[b.actor];
  }
  detail::Sequence::Greater greater_fn() const {
    return [this](const ObjId& a, const ObjId& b) { return greater(a, b); };
  }
  detail::Obj* obj(const ObjId& id);
  const detail::Obj* obj(const ObjId& id) const;

  // Applies one operation whose first id is `id`. False when it does not fit the document
  // (unknown object, wrong kind, unknown reference); such operations are skipped.
  bool apply_op(const detail::Op& op, ObjId id);
  // Local edit: next id, apply, remember for the open change.
  ObjId next_id() const { return ObjId{max_op + 1, self}; }
  void record(detail::Op op, std::uint64_t width);
};

}  // namespace vorn_ui::doc
