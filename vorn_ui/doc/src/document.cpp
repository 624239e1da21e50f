// Document state and local edits. Local edits go through the same apply_op as merged
// operations, so a replica's own view and everybody else's are built by one code path.
#include <algorithm>

#include "document_impl.h"
#include "wire.h"

namespace vorn_ui::doc {

using detail::Elem;
using detail::Obj;
using detail::Op;
using detail::OpType;

namespace {

// Widens a Scalar to a Value by copying whichever alternative it holds.
Value to_value(const Scalar& s) {
  return std::visit([](const auto& v) -> Value { return v; }, s);
}

bool is_keyed(ObjKind k) { return k == ObjKind::Map || k == ObjKind::Table; }
bool is_seq(ObjKind k) { return k == ObjKind::List || k == ObjKind::Text; }

}  // namespace

// The own actor is interned first, so it gets index 0 in a fresh document; the root object always
// exists as a map.
Document::Impl::Impl(const ActorId& own) {
  self = intern(own);
  objects[ROOT].kind = ObjKind::Map;
}

// Returns the existing index for an actor seen before; a new actor is appended and gets the next
// index, so an index never changes once given.
std::uint32_t Document::Impl::intern(const ActorId& a) {
  auto [it, fresh] = actor_index.emplace(a, std::uint32_t(actors.size()));
  if (fresh) actors.push_back(a);
  return it->second;
}

Obj* Document::Impl::obj(const ObjId& id) {
  auto it = objects.find(id);
  return it == objects.end() ? nullptr : &it->second;
}

const Obj* Document::Impl::obj(const ObjId& id) const {
  auto it = objects.find(id);
  return it == objects.end() ? nullptr : &it->second;
}

// Applies one operation under the id it was assigned. False means it was not applied: the object
// is unknown, the kind is wrong, the id is already used, or the sequence refused the reference.
bool Document::Impl::apply_op(const Op& op, ObjId id) {
  Obj* o = obj(op.obj);
  if (!o) return false;
  // One entry per key: an existing entry is replaced only when the new id compares greater, not
  // merely because it arrived later.
  auto put_entry = [&](bool present, Value v) {
    auto it = o->entries.find(op.key);
    if (it == o->entries.end()) {
      o->entries.emplace(op.key, detail::MapEntry{id, present, std::move(v)});
    } else if (greater(id, it->second.op)) {
      it->second = detail::MapEntry{id, present, std::move(v)};
    }
  };
  switch (op.type) {
    case OpType::Put:
      if (!is_keyed(o->kind)) return false;
      put_entry(true, to_value(op.value));
      return true;
    case OpType::PutObject: {
      // An object id that is already present means this op was applied before, so it is refused
      // rather than resetting the child.
      if (!is_keyed(o->kind) || objects.count(id)) return false;
      objects[id].kind = op.kind;  // node-based map: `o` stays valid
      put_entry(true, Object{id, op.kind});
      return true;
    }
    case OpType::DeleteKey:
      if (!is_keyed(o->kind)) return false;
      // Deletion leaves a tombstone entry with present false, so an older put that arrives later
      // still loses to it.
      put_entry(false, Null{});
      return true;
    case OpType::Insert:
    case OpType::InsertObject: {
      if (o->kind != ObjKind::List) return false;
      if (op.type == OpType::InsertObject && objects.count(id)) return false;
      // The new element is placed after op.ref, and the value is stored only once integration
      // succeeds.
      if (!o->seq.integrate(op.ref, Elem{id}, greater_fn())) return false;
      if (op.type == OpType::Insert) {
        o->values[id] = to_value(op.value);
      } else {
        o->values[id] = Object{id, op.kind};
        objects[id].kind = op.kind;
      }
      return true;
    }
    case OpType::InsertText: {
      if (o->kind != ObjKind::Text) return false;
      auto cps = wire::decode_utf8(op.text);
      if (!cps) return false;
      auto g = greater_fn();
      ObjId prev = op.ref;
      // Code point k gets counter id.counter + k and follows the previous one, so inserting "hé"
      // at {10, a} makes elements {10, a} 'h' and {11, a} 'é' in that order.
      for (std::size_t k = 0; k < cps->size(); ++k) {
        ObjId eid{id.counter + k, id.actor};
        // If a later code point fails, the ones already placed stay, and the op still counts as
        // applied.
        if (!o->seq.integrate(prev, Elem{eid, (*cps)[k]}, g)) return k > 0;
        prev = eid;
      }
      return true;
    }
    case OpType::DeleteElem: {
      if (!is_seq(o->kind)) return false;
      bool changed = false;
      return o->seq.remove(op.ref, &changed);
    }
  }
  return false;
}

// Applies a local op at the next id and queues it; the apply result is not checked, because each
// caller has already validated the target object.
void Document::Impl::record(Op op, std::uint64_t width) {
  ObjId id = next_id();
  apply_op(op, id);
  ++version;
  // pending_start keeps the counter of the first queued op.
  if (pending.empty()) pending_start = id.counter;
  auto& last = pending;
  // The new run is merged into the last one only if it goes into the same text object and follows
  // element {max_op, self}, the counter max_op under this replica's actor; any other edit starts a
  // new op.
  if (op.type == OpType::InsertText && !last.empty() && last.back().type == OpType::InsertText &&
      last.back().obj == op.obj && op.ref == ObjId{max_op, self}) {
    // Typing: extend the previous run instead of starting a new operation.
    last.back().text += op.text;
    last.back().width += width;
  } else {
    op.width = width;
    pending.push_back(std::move(op));
  }
  // Counters advance by width, so a five-code-point insert uses five ids.
  max_op += width;
}

Document::Document() : Document(random_actor()) {}
Document::Document(const ActorId& actor) : m(std::make_unique<Impl>(actor)) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

// commit() runs before the copy is made. The copy then takes a fresh random actor and restarts
// own_seq at 0, so its changes are not numbered as the original's.
Document Document::fork() {
  commit();
  Document out;
  out.m = std::make_unique<Impl>(*m);
  out.m->self = out.m->intern(random_actor());
  out.m->own_seq = 0;
  return out;
}

// self is the interned index of the own actor.
const ActorId& Document::actor() const { return m->actors[m->self]; }

std::optional<ObjKind> Document::kind(ObjId id) const {
  auto* o = m->obj(id);
  if (!o) return std::nullopt;
  return o->kind;
}

std::optional<Value> Document::get(ObjId map, std::string_view key) const {
  auto* o = m->obj(map);
  if (!o || !is_keyed(o->kind)) return std::nullopt;
  auto it = o->entries.find(key);
  if (it == o->entries.end() || !it->second.present) return std::nullopt;
  return it->second.value;
}

// The index counts visible elements only; deleted ones are skipped.
std::optional<Value> Document::get(ObjId list, std::size_t index) const {
  auto* o = m->obj(list);
  if (!o || o->kind != ObjKind::List) return std::nullopt;
  auto* e = o->seq.at_visible(index);
  if (!e) return std::nullopt;
  auto it = o->values.find(e->id);
  if (it == o->values.end()) return std::nullopt;
  return it->second;
}

// Sequences count visible elements (code points for text). Maps and tables count only keys whose
// entry is present, so deleted keys are left out. Unknown ids give 0.
std::size_t Document::length(ObjId id) const {
  auto* o = m->obj(id);
  if (!o) return 0;
  if (is_seq(o->kind)) return o->seq.visible();
  return std::size_t(std::count_if(o->entries.begin(), o->entries.end(),
                                   [](const auto& kv) { return kv.second.present; }));
}

std::vector<std::string> Document::keys(ObjId map) const {
  std::vector<std::string> out;
  auto* o = m->obj(map);
  if (!o || !is_keyed(o->kind)) return out;
  for (const auto& [k, e] : o->entries)
    if (e.present) out.push_back(k);
  return out;
}

std::string Document::text(ObjId id) const {
  std::string out;
  auto* o = m->obj(id);
  if (!o || o->kind != ObjKind::Text) return out;
  // Reserves by the code point count, which is a lower bound on the UTF-8 byte length.
  out.reserve(o->seq.visible());
  o->seq.for_each_visible([&](const Elem& e) { wire::append_utf8(out, e.ch); });
  return out;
}

namespace {

Result<Obj*> keyed(Document::Impl& m, ObjId id) {
  auto* o = m.obj(id);
  if (!o) return fail("unknown object");
  if (!is_keyed(o->kind))
    return fail("object is a " + std::string(kind_name(o->kind)) + ", not a map");
  return o;
}

Result<Obj*> sequence(Document::Impl& m, ObjId id, ObjKind want) {
  auto* o = m.obj(id);
  if (!o) return fail("unknown object");
  if (o->kind != want)
    return fail("object is a " + std::string(kind_name(o->kind)) + ", not a " +
                std::string(kind_name(want)));
  return o;
}

// Id of the element an insert at `index` follows.
ObjId ref_before(const Obj& o, std::size_t index) {
  // Index 0 uses ROOT as the start reference; any other index uses the element at visible index -
  // 1, so index 3 follows the third visible element. Callers must keep the index within visible().
  if (index == 0) return ROOT;
  return o.seq.at_visible(index - 1)->id;
}

}  // namespace

Result<ObjId> Document::put_object(ObjId map, std::string_view key, ObjKind kind) {
  VORN_TRY(keyed(*m, map));
  // The id is read before record, which takes its own id from next_id and only afterwards advances
  // max_op, so both name the same new object.
  ObjId id = m->next_id();
  Op op;
  op.type = OpType::PutObject;
  op.obj = map;
  op.key = key;
  op.kind = kind;
  m->record(std::move(op), 1);
  return id;
}

Result<void> Document::put(ObjId map, std::string_view key, Scalar value) {
  VORN_TRY(keyed(*m, map));
  Op op;
  op.type = OpType::Put;
  op.obj = map;
  op.key = key;
  op.value = std::move(value);
  m->record(std::move(op), 1);
  return {};
}

Result<void> Document::delete_key(ObjId map, std::string_view key) {
  Obj* o = VORN_TRY(keyed(*m, map));
  auto it = o->entries.find(key);
  // Deleting an absent or already deleted key records nothing and still succeeds.
  if (it == o->entries.end() || !it->second.present) return {};
  Op op;
  op.type = OpType::DeleteKey;
  op.obj = map;
  op.key = key;
  m->record(std::move(op), 1);
  return {};
}

Result<ObjId> Document::insert_object(ObjId list, std::size_t index, ObjKind kind) {
  Obj* o = VORN_TRY(sequence(*m, list, ObjKind::List));
  // index may equal visible(), which appends at the end.
  if (index > o->seq.visible()) return fail("list index out of range");
  ObjId id = m->next_id();
  Op op;
  op.type = OpType::InsertObject;
  op.obj = list;
  op.ref = ref_before(*o, index);
  op.kind = kind;
  m->record(std::move(op), 1);
  return id;
}

Result<void> Document::insert(ObjId list, std::size_t index, Scalar value) {
  Obj* o = VORN_TRY(sequence(*m, list, ObjKind::List));
  if (index > o->seq.visible()) return fail("list index out of range");
  Op op;
  op.type = OpType::Insert;
  op.obj = list;
  op.ref = ref_before(*o, index);
  op.value = std::move(value);
  m->record(std::move(op), 1);
  return {};
}

Result<void> Document::delete_at(ObjId list, std::size_t index) {
  Obj* o = VORN_TRY(sequence(*m, list, ObjKind::List));
  if (index >= o->seq.visible()) return fail("list index out of range");
  Op op;
  op.type = OpType::DeleteElem;
  op.obj = list;
  // The delete targets the element's id rather than its position, so inserts merged before it do
  // not redirect it.
  op.ref = o->seq.at_visible(index)->id;
  m->record(std::move(op), 1);
  return {};
}

Result<void> Document::splice_text(ObjId text, std::size_t pos, std::size_t del,
                                   std::string_view insert) {
  Obj* o = VORN_TRY(sequence(*m, text, ObjKind::Text));
  auto& seq = o->seq;
  // Written as del > visible - pos so the check cannot overflow once pos <= visible holds. Every
  // check, UTF-8 included, runs before anything is recorded, so a failed splice leaves the text
  // unchanged.
  if (pos > seq.visible() || del > seq.visible() - pos)
    return fail("splice past the end of the text");
  auto cps = wire::decode_utf8(insert);
  if (!cps) return fail("text is not valid UTF-8");
  // Every delete targets position pos, since removing an element shifts the next one down: pos 2
  // with del 3 removes what were positions 2, 3 and 4.
  for (std::size_t i = 0; i < del; ++i) {
    Op op;
    op.type = OpType::DeleteElem;
    op.obj = text;
    op.ref = seq.at_visible(pos)->id;
    m->record(std::move(op), 1);
  }
  if (!cps->empty()) {
    Op op;
    op.type = OpType::InsertText;
    op.obj = text;
    // The reference is computed after the deletes, so the text goes after whatever now precedes
    // pos.
    op.ref = ref_before(*o, pos);
    op.text = insert;
    m->record(std::move(op), cps->size());
  }
  return {};
}

// A cursor stores the id of the element before pos rather than the number, so it stays with its
// character as edits land elsewhere. A pos beyond the end is clamped, and an unknown or
// non-sequence id gives an empty cursor.
Cursor Document::cursor(ObjId seq, std::size_t pos) const {
  auto* o = m->obj(seq);
  if (!o || !is_seq(o->kind)) return Cursor{};
  pos = std::min(pos, o->seq.visible());
  return Cursor{ref_before(*o, pos)};
}

std::optional<std::size_t> Document::cursor_position(ObjId seq, const Cursor& c) const {
  auto* o = m->obj(seq);
  if (!o || !is_seq(o->kind)) return std::nullopt;
  // A counter of 0 marks the start, which is always position 0.
  if (c.after.counter == 0) return 0;
  return o->seq.visible_before(c.after, true);
}

// Raised once for each recorded local edit.
std::uint64_t Document::version() const { return m->version; }

}  // namespace vorn_ui::doc
