#pragma once
// The application document: a CRDT that several replicas edit independently and merge.
//
// Shape: a root map; map, table, list and text objects; scalars (null, string, signed and
// unsigned 64-bit integers, double, bool). Every operation gets an id (Lamport counter, actor).
// Map and table keys are last-writer-wins by that id; list elements and text characters are
// ordered by a replicated growable array, so replicas that saw the same changes hold the same
// document whatever order the changes arrived in.
//
// Edits apply to the document at once and collect in an open change until commit(), which
// seals them into a Change (actor, seq, deps = heads at commit, SHA-256 of its bytes).
// Not thread-safe: one thread (the UI thread) owns a Document.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vorn_ui/result.h"

namespace vorn_ui::doc {

enum class ObjKind : std::uint8_t { Map = 0, List = 1, Table = 2, Text = 3 };
// "map", "list", "table", "text".
std::string_view kind_name(ObjKind kind);

using ActorId = std::array<std::uint8_t, 16>;
using ChangeHash = std::array<std::uint8_t, 32>;

// Lower-case hex of an actor or a change hash.
std::string to_hex(const ActorId& actor);
std::string to_hex(const ChangeHash& hash);
ActorId random_actor();

// Names an object inside one Document: the id of the operation that created it. The actor
// part is an index local to that Document, so do not carry ObjIds between documents.
struct ObjId {
  std::uint64_t counter = 0;
  std::uint32_t actor = 0;
  bool is_root() const { return counter == 0; }
  friend bool operator==(const ObjId&, const ObjId&) = default;
};
inline constexpr ObjId ROOT{};

struct Null {
  friend bool operator==(const Null&, const Null&) = default;
};
// An object found under a key or at an index.
struct Object {
  ObjId id;
  ObjKind kind = ObjKind::Map;
  friend bool operator==(const Object&, const Object&) = default;
};

using Scalar = std::variant<Null, std::string, std::int64_t, std::uint64_t, double, bool>;
using Value = std::variant<Null, std::string, std::int64_t, std::uint64_t, double, bool, Object>;

// Strict accessors: nullptr / nullopt unless the value is exactly that kind. as_string points
// into its argument: on a temporary (get(...) returns one) the pointer dies with the statement.
const std::string* as_string(const std::optional<Value>& v);
std::optional<bool> as_bool(const std::optional<Value>& v);
std::optional<ObjId> as_object(const std::optional<Value>& v, ObjKind kind);

// A sealed group of operations. `bytes` is the canonical encoding; `hash` is its SHA-256.
struct Change {
  ActorId actor{};
  std::uint64_t seq = 0;         // 1, 2, 3 ... per actor
  std::uint64_t start_op = 0;    // counter of the first operation
  std::uint64_t op_count = 0;    // operation ids used (a text insert uses one per character)
  std::vector<ChangeHash> deps;  // sorted
  ChangeHash hash{};
  std::string bytes;
};

// Parses and checks a change's canonical bytes (as stored in a log record).
Result<Change> decode_change(std::string_view bytes);

// A stable place in a text or list: stays next to the same character across remote edits.
struct Cursor {
  ObjId after;  // the element the place follows; counter 0 = the start
};

class Document {
 public:
  Document();  // fresh random actor
  explicit Document(const ActorId& actor);
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;

  const ActorId& actor() const;

  // ---- reading (never fails; wrong kinds and unknown objects read as missing) ----
  std::optional<ObjKind> kind(ObjId obj) const;
  // Value under a key of a map or table object.
  std::optional<Value> get(ObjId map, std::string_view key) const;
  // Value at an index of a list object.
  std::optional<Value> get(ObjId list, std::size_t index) const;
  // List: elements; text: characters (Unicode code points); map, table: keys; else 0.
  std::size_t length(ObjId obj) const;
  // Present keys of a map or table, sorted bytewise.
  std::vector<std::string> keys(ObjId map) const;
  // Contents of a text object as UTF-8; empty for anything else.
  std::string text(ObjId text) const;

  // ---- writing (fails on unknown objects, wrong kinds, out-of-range indexes, bad UTF-8) ----
  // Creates an empty object under a key, replacing what was there.
  Result<ObjId> put_object(ObjId map, std::string_view key, ObjKind kind);
  // Inserts an empty object into a list before `index` (index == length appends).
  Result<ObjId> insert_object(ObjId list, std::size_t index, ObjKind kind);
  Result<void> put(ObjId map, std::string_view key, Scalar value);
  Result<void> insert(ObjId list, std::size_t index, Scalar value);
  Result<void> delete_key(ObjId map, std::string_view key);
  Result<void> delete_at(ObjId list, std::size_t index);
  // Positions and counts are in code points; `insert` must be valid UTF-8.
  Result<void> splice_text(ObjId text, std::size_t pos, std::size_t del, std::string_view insert);

  // Cursor before the character at `pos` (pos is clamped to the length).
  Cursor cursor(ObjId seq, std::size_t pos) const;
  // Current position of a cursor; nullopt when the object is unknown.
  std::optional<std::size_t> cursor_position(ObjId seq, const Cursor& cursor) const;

  // ---- changes ----
  bool has_uncommitted() const;
  // Seals the open operations into a change; nullopt when there were none.
  std::optional<ChangeHash> commit();
  // Hashes of the changes no other change depends on, sorted.
  std::vector<ChangeHash> heads() const;
  // Grows on every local edit and every merged change; cheap "did anything change" test.
  std::uint64_t version() const;

  // Applies a change from another replica (commits open local operations first). Known
  // changes are ignored; a change whose deps are missing waits until they arrive.
  Result<void> apply_change(Change change);
  std::size_t waiting_count() const;
  // Applies the waiting changes whose missing deps will never come (lost to a damaged log),
  // oldest first: operations on something that was lost are dropped, the rest are kept.
  // Returns how many changes were applied this way.
  std::size_t apply_waiting_despite_gaps();
  // Takes every change of `other` this document lacks (both commit first).
  void merge(Document& other);
  // An independent replica with a fresh actor, holding everything this one holds (commits
  // first). Much cheaper than merging into an empty document: good for trying edits that
  // may be thrown away.
  Document fork();

  bool has_change(const ChangeHash& hash) const;
  const Change* change(const ChangeHash& hash) const;
  std::size_t change_count() const;
  // Every applied change in an order that respects deps.
  std::vector<const Change*> changes() const;
  // Changes of one actor with seq > after_seq, in seq order.
  std::vector<const Change*> changes_of(const ActorId& actor, std::uint64_t after_seq) const;

  struct Impl;  // opaque

 private:
  std::unique_ptr<Impl> m;
};

// Replaces a text object's contents with `new_text` by one splice that keeps the common
// prefix and suffix, so concurrent edits elsewhere in the text survive a merge.
Result<void> splice_text_diffed(Document& doc, ObjId text, std::string_view new_text);

// Heads as one comparable text: hex hashes joined by ",".
std::string heads_text(const std::vector<ChangeHash>& heads);

// The document's contents as JSON: maps and tables as objects (sorted keys), lists as
// arrays, text objects as strings, scalars as JSON values (non-finite floats as null).
std::string to_json(const Document& doc, int indent = 2);

}  // namespace vorn_ui::doc
