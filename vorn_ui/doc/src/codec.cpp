// Canonical change encoding. Everything hashed is written here, so the bytes of a change are
// exactly what its hash covers and what the logs store.
#include <algorithm>
#include <bit>
#include <cstring>

#include "change_body.h"
#include "wire.h"

namespace vorn_ui::doc::detail {
namespace {

// First byte of every encoded change; read_body rejects any other value.
constexpr std::uint8_t FORMAT = 1;

enum ValueTag : std::uint8_t {
  TNull = 0,
  TStr = 1,
  TInt = 2,
  TUint = 3,
  TF64 = 4,
  TFalse = 5,
  TTrue = 6
};

// Counter 0 marks the start of a sequence, so only the counter is written, and the decoder returns
// an empty id without reading an actor.
void put_id(std::string& out, ObjId id) {
  wire::put_varint(out, id.counter);
  if (id.counter != 0) wire::put_varint(out, id.actor);
}

void put_str(std::string& out, std::string_view s) {
  wire::put_varint(out, s.size());
  out.append(s);
}

// Each value is a one-byte tag followed by its payload; null and the two booleans are the tag
// alone.
void put_value(std::string& out, const Scalar& v) {
  if (std::holds_alternative<Null>(v)) {
    out.push_back(char(TNull));
  } else if (auto* s = std::get_if<std::string>(&v)) {
    out.push_back(char(TStr));
    put_str(out, *s);
  } else if (auto* i = std::get_if<std::int64_t>(&v)) {
    out.push_back(char(TInt));
    auto u = std::uint64_t(*i);
    // Zigzag form keeps small negatives short: 1 becomes 2, -1 becomes 1 (u << 1 is ...fe, xored
    // with the all-ones sign shift), and -2 becomes 3.
    wire::put_varint(out, (u << 1) ^ std::uint64_t(*i >> 63));
  } else if (auto* u = std::get_if<std::uint64_t>(&v)) {
    out.push_back(char(TUint));
    wire::put_varint(out, *u);
  } else if (auto* d = std::get_if<double>(&v)) {
    out.push_back(char(TF64));
    // The raw bits go out lowest byte first, so NaN payloads and the sign of zero survive a round
    // trip.
    auto bits = std::bit_cast<std::uint64_t>(*d);
    for (int k = 0; k < 8; ++k) out.push_back(char((bits >> (8 * k)) & 0xff));
  } else {
    out.push_back(char(std::get<bool>(v) ? TTrue : TFalse));
  }
}

template <class Bytes>
void put_raw(std::string& out, const Bytes& b) {
  out.append(reinterpret_cast<const char*>(b.data()), b.size());
}

// Reads the parts of a change. actor_count bounds the actor index of every non-start id; it starts
// at 1 (only the change's own actor) until the actor table has been read.
struct Decoder {
  wire::Reader r;
  std::size_t actor_count = 1;

  Result<ObjId> id() {
    auto c = r.varint();
    if (!c) return fail("truncated id");
    if (*c == 0) return ObjId{};
    auto a = r.varint();
    if (!a) return fail("truncated id");
    if (*a >= actor_count) return fail("actor index out of range");
    return ObjId{*c, std::uint32_t(*a)};
  }
  Result<std::string> str() {
    auto n = r.varint();
    if (!n) return fail("truncated length");
    auto s = r.bytes(*n);
    if (!s) return fail("string runs past the end");
    return std::string(*s);
  }
  Result<ObjKind> kind() {
    auto k = r.byte();
    // Only bytes 0 to 3 are accepted as kinds; encode_body writes the kind as a single byte.
    if (!k || *k > 3) return fail("bad object kind");
    return ObjKind(*k);
  }
  Result<Scalar> value() {
    auto tag = r.byte();
    if (!tag) return fail("truncated value");
    switch (*tag) {
      case TNull:
        return Scalar(Null{});
      case TStr:
        return Scalar(VORN_TRY(str()));
      case TInt: {
        auto z = r.varint();
        if (!z) return fail("truncated integer");
        // Undoes zigzag as (z >> 1) xor -(z & 1); z = 3 gives 1 xor all ones, which is -2.
        return Scalar(std::int64_t((*z >> 1) ^ (~(*z & 1) + 1)));
      }
      case TUint: {
        auto u = r.varint();
        if (!u) return fail("truncated integer");
        return Scalar(*u);
      }
      case TF64: {
        auto b = r.bytes(8);
        if (!b) return fail("truncated float");
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) bits |= std::uint64_t(std::uint8_t((*b)[k])) << (8 * k);
        return Scalar(std::bit_cast<double>(bits));
      }
      case TFalse:
        return Scalar(false);
      case TTrue:
        return Scalar(true);
      default:
        return fail("bad value tag");
    }
  }
  Result<Op> op() {
    auto t = r.byte();
    // Types outside 1 to 7 are rejected before any field is read.
    if (!t || *t < 1 || *t > 7) return fail("bad operation type");
    Op o;
    o.type = OpType(*t);
    o.obj = VORN_TRY(id());
    switch (o.type) {
      case OpType::Put:
        o.key = VORN_TRY(str());
        o.value = VORN_TRY(value());
        break;
      case OpType::PutObject:
        o.key = VORN_TRY(str());
        o.kind = VORN_TRY(kind());
        break;
      case OpType::DeleteKey:
        o.key = VORN_TRY(str());
        break;
      case OpType::Insert:
        o.ref = VORN_TRY(id());
        o.value = VORN_TRY(value());
        break;
      case OpType::InsertObject:
        o.ref = VORN_TRY(id());
        o.kind = VORN_TRY(kind());
        break;
      case OpType::InsertText: {
        o.ref = VORN_TRY(id());
        o.text = VORN_TRY(str());
        auto cps = wire::decode_utf8(o.text);
        if (!cps || cps->empty()) return fail("text insert is empty or not UTF-8");
        // Width is counted in code points, so "hé" (three bytes) uses two operation ids.
        o.width = cps->size();
        break;
      }
      case OpType::DeleteElem:
        o.ref = VORN_TRY(id());
        // Counter 0 is the start reference, which cannot itself be deleted.
        if (o.ref.counter == 0) return fail("delete of the start marker");
        break;
    }
    return o;
  }
};

// The fields of a change body in order; messages say what is wrong, decode_body says where.
Result<ChangeBody> read_body(std::string_view bytes) {
  // actor_count stays 1 while deps and actors are read; ids appear only in ops, which are read
  // after it is raised.
  Decoder d{wire::Reader(bytes), 1};
  ChangeBody b;
  auto fmt = d.r.byte();
  if (!fmt || *fmt != FORMAT) return fail("unknown format");
  auto actor = d.r.bytes(16);
  if (!actor) return fail("truncated actor");
  std::memcpy(b.actor.data(), actor->data(), 16);
  auto seq = d.r.varint();
  auto start = d.r.varint();
  if (!seq || !start || *seq == 0 || *start == 0) return fail("bad sequence number or start op");
  b.seq = *seq;
  b.start_op = *start;
  auto ndeps = d.r.varint();
  // Capping the count at remaining/32 keeps resize from allocating for a huge forged count, and it
  // guarantees every bytes(32) below has data to dereference.
  if (!ndeps || *ndeps > d.r.remaining() / 32) return fail("bad dependency count");
  b.deps.resize(*ndeps);
  for (auto& h : b.deps) std::memcpy(h.data(), d.r.bytes(32)->data(), 32);
  // Each hash must be strictly greater than the one before, which rules out both disorder and
  // duplicates.
  for (std::size_t i = 1; i < b.deps.size(); ++i)
    if (!(b.deps[i - 1] < b.deps[i])) return fail("dependencies not sorted");
  auto nothers = d.r.varint();
  // Same bound as for the dependencies, at 16 bytes per actor.
  if (!nothers || *nothers > d.r.remaining() / 16) return fail("bad actor count");
  b.others.resize(*nothers);
  for (auto& a : b.others) {
    std::memcpy(a.data(), d.r.bytes(16)->data(), 16);
    if (a == b.actor) return fail("actor listed twice");
  }
  // Duplicates are checked on a sorted copy so they sit side by side; the stored order is kept
  // because op ids index into it.
  auto sorted = b.others;
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
    return fail("actor listed twice");
  // Index 0 is the change's own actor and 1..n are the table entries.
  d.actor_count = 1 + b.others.size();
  auto nops = d.r.varint();
  // Every operation takes at least two bytes.
  if (!nops || *nops == 0 || *nops > d.r.remaining() / 2) return fail("bad operation count");
  b.ops.resize(*nops);
  for (auto& o : b.ops) o = VORN_TRY(d.op());
  // Any leftover byte fails the change, so nothing can be appended to an otherwise valid encoding.
  if (!d.r.done()) return fail("trailing bytes");
  auto width = op_width_total(b);
  // Keeping both values at or below half of UINT64_MAX means start_op + width cannot wrap around.
  if (b.start_op > UINT64_MAX / 2 || width > UINT64_MAX / 2)
    return fail("operation counter overflow");
  return b;
}

}  // namespace

// Writes the fields in exactly the order read_body reads them; a change to one side must be
// mirrored in the other, or changes encoded earlier stop decoding.
std::string encode_body(const ChangeBody& b) {
  std::string out;
  // Capacity is a rough estimate: a fixed header, 32 bytes per dependency and about 12 per op.
  out.reserve(64 + b.deps.size() * 32 + b.ops.size() * 12);
  out.push_back(char(FORMAT));
  put_raw(out, b.actor);
  wire::put_varint(out, b.seq);
  wire::put_varint(out, b.start_op);
  wire::put_varint(out, b.deps.size());
  for (const auto& d : b.deps) put_raw(out, d);
  wire::put_varint(out, b.others.size());
  for (const auto& a : b.others) put_raw(out, a);
  wire::put_varint(out, b.ops.size());
  for (const auto& o : b.ops) {
    out.push_back(char(o.type));
    put_id(out, o.obj);
    switch (o.type) {
      case OpType::Put:
        put_str(out, o.key);
        put_value(out, o.value);
        break;
      case OpType::PutObject:
        put_str(out, o.key);
        out.push_back(char(o.kind));
        break;
      case OpType::DeleteKey:
        put_str(out, o.key);
        break;
      case OpType::Insert:
        put_id(out, o.ref);
        put_value(out, o.value);
        break;
      case OpType::InsertObject:
        put_id(out, o.ref);
        out.push_back(char(o.kind));
        break;
      case OpType::InsertText:
        put_id(out, o.ref);
        put_str(out, o.text);
        break;
      case OpType::DeleteElem:
        put_id(out, o.ref);
        break;
    }
  }
  return out;
}

// Sums the op widths, so ops of width 1 and 3 give 4.
std::uint64_t op_width_total(const ChangeBody& b) {
  std::uint64_t n = 0;
  for (const auto& o : b.ops) n += o.width;
  return n;
}

Result<ChangeBody> decode_body(std::string_view bytes) {
  auto body = read_body(bytes);
  // Prefixes the reason, so callers see messages such as "malformed change: unknown format".
  if (!body) return fail("malformed change: " + body.error());
  return body;
}

}  // namespace vorn_ui::doc::detail

namespace vorn_ui::doc {

// The hash is SHA-256 over the exact input bytes, not over a re-encoding; op_count is the total
// width, not the number of ops.
Result<Change> decode_change(std::string_view bytes) {
  detail::ChangeBody body = VORN_TRY(detail::decode_body(bytes));
  Change c;
  c.actor = body.actor;
  c.seq = body.seq;
  c.start_op = body.start_op;
  c.op_count = detail::op_width_total(body);
  c.deps = std::move(body.deps);
  c.bytes.assign(bytes);
  wire::sha256(c.bytes, c.hash.data());
  return c;
}

}  // namespace vorn_ui::doc
