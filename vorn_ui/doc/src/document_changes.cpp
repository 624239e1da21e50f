// Sealing local edits into changes and applying changes from other replicas.
#include <algorithm>
#include <tuple>

#include "document_impl.h"
#include "wire.h"

namespace vorn_ui::doc {

using detail::ChangeBody;
using detail::Op;

namespace {

void note_applied(Document::Impl& m, Change c, std::uint32_t actor) {
  for (const auto& d : c.deps) m.heads.erase(d);
  m.heads.insert(c.hash);
  m.by_hash.emplace(c.hash, m.log.size());
  m.by_actor[actor].push_back(m.log.size());
  m.log.push_back(std::move(c));
}

void integrate(Document::Impl& m, Change c, const ChangeBody& body) {
  std::vector<std::uint32_t> table;
  table.push_back(m.intern(body.actor));
  for (const auto& a : body.others) table.push_back(m.intern(a));
  auto remap = [&](ObjId id) {
    if (id.counter != 0) id.actor = table[id.actor];
    return id;
  };
  std::uint64_t ctr = body.start_op;
  for (const auto& wire_op : body.ops) {
    Op op = wire_op;
    op.obj = remap(op.obj);
    op.ref = remap(op.ref);
    m.apply_op(op, ObjId{ctr, table[0]});
    ctr += op.width;
  }
  m.max_op = std::max(m.max_op, ctr - 1);
  // A change signed with our own actor (a copy of our log) must not reuse its seq.
  if (table[0] == m.self) m.own_seq = std::max(m.own_seq, c.seq);
  ++m.version;
  note_applied(m, std::move(c), table[0]);
}

}  // namespace

bool Document::has_uncommitted() const { return !m->pending.empty(); }

std::optional<ChangeHash> Document::commit() {
  if (m->pending.empty()) return std::nullopt;
  ChangeBody b;
  b.actor = actor();
  b.seq = m->own_seq + 1;
  b.start_op = m->pending_start;
  b.deps.assign(m->heads.begin(), m->heads.end());
  std::unordered_map<std::uint32_t, std::uint32_t> table{{m->self, 0}};
  auto remap = [&](ObjId id) {
    if (id.counter == 0) return id;
    auto [it, fresh] = table.emplace(id.actor, std::uint32_t(table.size()));
    if (fresh) b.others.push_back(m->actors[id.actor]);
    id.actor = it->second;
    return id;
  };
  b.ops = std::move(m->pending);
  m->pending.clear();
  for (auto& op : b.ops) {
    op.obj = remap(op.obj);
    op.ref = remap(op.ref);
  }
  Change c;
  c.actor = b.actor;
  c.seq = b.seq;
  c.start_op = b.start_op;
  c.op_count = detail::op_width_total(b);
  c.bytes = detail::encode_body(b);
  wire::sha256(c.bytes, c.hash.data());
  c.deps = std::move(b.deps);
  auto hash = c.hash;
  m->own_seq = c.seq;
  note_applied(*m, std::move(c), m->self);
  return hash;
}

std::vector<ChangeHash> Document::heads() const { return {m->heads.begin(), m->heads.end()}; }

Result<void> Document::apply_change(Change change) {
  commit();
  // Re-derive everything from the bytes: the header fields of a hand-made Change are not
  // trusted.
  detail::ChangeBody body = VORN_TRY(detail::decode_body(change.bytes));
  wire::sha256(change.bytes, change.hash.data());
  change.actor = body.actor;
  change.seq = body.seq;
  change.start_op = body.start_op;
  change.op_count = detail::op_width_total(body);
  change.deps = body.deps;
  if (m->by_hash.count(change.hash) || m->waiting.count(change.hash)) return {};

  bool ready = true;
  for (const auto& d : change.deps) {
    if (!m->by_hash.count(d)) {
      ready = false;
      m->waiters[d].push_back(change.hash);
    }
  }
  if (!ready) {
    m->waiting.emplace(change.hash, std::move(change));
    return {};
  }
  std::vector<ChangeHash> arrived{change.hash};
  integrate(*m, std::move(change), body);
  // Anything that was waiting for what just arrived may now fit.
  while (!arrived.empty()) {
    auto h = arrived.back();
    arrived.pop_back();
    auto w = m->waiters.find(h);
    if (w == m->waiters.end()) continue;
    auto candidates = std::move(w->second);
    m->waiters.erase(w);
    for (const auto& ch : candidates) {
      auto it = m->waiting.find(ch);
      if (it == m->waiting.end()) continue;
      const auto& deps = it->second.deps;
      if (!std::all_of(deps.begin(), deps.end(),
                       [&](const ChangeHash& d) { return m->by_hash.count(d) != 0; }))
        continue;
      Change c = std::move(it->second);
      m->waiting.erase(it);
      auto b = detail::decode_body(c.bytes);  // decoded fine when it arrived
      arrived.push_back(c.hash);
      integrate(*m, std::move(c), *b);
    }
  }
  return {};
}

std::size_t Document::waiting_count() const { return m->waiting.size(); }

std::size_t Document::apply_waiting_despite_gaps() {
  commit();
  std::size_t applied = 0;
  while (!m->waiting.empty()) {
    // A change that waits only for changes nobody holds goes first; ones that wait for other
    // waiting changes follow them. Among equals the lowest (actor, seq) keeps the order stable.
    const Change* next = nullptr;
    for (const auto& [hash, c] : m->waiting) {
      bool behind_waiting = std::any_of(c.deps.begin(), c.deps.end(), [&](const ChangeHash& d) {
        return m->waiting.count(d) != 0;
      });
      if (behind_waiting) continue;
      if (!next || std::tie(c.actor, c.seq) < std::tie(next->actor, next->seq)) next = &c;
    }
    if (!next) break;  // a cycle of hashes cannot happen; stop rather than spin
    Change c = m->waiting.extract(next->hash).mapped();
    for (const auto& d : c.deps) m->waiters.erase(d);
    auto b = detail::decode_body(c.bytes);  // decoded fine when it arrived
    integrate(*m, std::move(c), *b);
    ++applied;
  }
  return applied;
}

void Document::merge(Document& other) {
  other.commit();
  commit();
  for (const auto& c : other.m->log)
    if (!has_change(c.hash)) (void)apply_change(c);
}

bool Document::has_change(const ChangeHash& hash) const { return m->by_hash.count(hash) != 0; }

const Change* Document::change(const ChangeHash& hash) const {
  auto it = m->by_hash.find(hash);
  return it == m->by_hash.end() ? nullptr : &m->log[it->second];
}

std::size_t Document::change_count() const { return m->log.size(); }

std::vector<const Change*> Document::changes() const {
  std::vector<const Change*> out;
  out.reserve(m->log.size());
  for (const auto& c : m->log) out.push_back(&c);
  return out;
}

std::vector<const Change*> Document::changes_of(const ActorId& actor,
                                                std::uint64_t after_seq) const {
  std::vector<const Change*> out;
  auto a = m->actor_index.find(actor);
  if (a == m->actor_index.end()) return out;
  auto it = m->by_actor.find(a->second);
  if (it == m->by_actor.end()) return out;
  // Newest first: saving after each commit only looks at the last few.
  for (auto i = it->second.rbegin(); i != it->second.rend() && m->log[*i].seq > after_seq; ++i)
    out.push_back(&m->log[*i]);
  std::reverse(out.begin(), out.end());
  return out;
}

}  // namespace vorn_ui::doc
