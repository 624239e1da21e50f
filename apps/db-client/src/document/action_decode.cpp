// Strict decoding of action payloads. nlohmann's reader does the lexing (and reports
// syntax errors with their position); a SAX handler builds a small tree that keeps
// duplicate keys and source offsets, so the field rules can be checked afterwards.
#include <array>
#include <iterator>
#include <span>
#include <utility>
#include <vector>

#include "document/actions.h"

namespace db_client {
namespace {

// Nesting beyond this many open arrays or objects stops the parse, which bounds both the depth of
// the Node tree and the size of m_stack.
constexpr size_t kMaxDepth = 128;

// One parsed JSON value; only the members matching kind carry meaning. Unlike nlohmann::json, an
// object keeps every member, duplicates included, as parallel keys and items, and each value
// remembers a byte offset for error positions.
struct Node {
  enum class Kind : uint8_t { Null, Bool, Integer, Unsigned, Float, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  int64_t integer = 0;
  uint64_t unsigned_integer = 0;
  double floating = 0;
  std::string text;
  std::vector<Node> items;        // array elements, or object member values
  std::vector<std::string> keys;  // object member keys, parallel to items
  size_t offset = 0;              // bytes read when the value began to be known
};

// An input iterator that counts how many bytes the reader has taken, so tree nodes can
// say where in the payload they came from.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // With a null m_consumed, increments update no counter.
  CountingIterator() = default;
  // p is the current position and base the payload start; each increment stores p minus base into
  // *consumed, so the begin and end iterators of one parse share one counter.
  CountingIterator(const char* p, const char* base, size_t* consumed)
      : m_p(p), m_base(base), m_consumed(consumed) {}
  reference operator*() const { return *m_p; }
  CountingIterator& operator++() {
    ++m_p;
    if (m_consumed) *m_consumed = static_cast<size_t>(m_p - m_base);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  // Equality compares positions only, so the end iterator matches once p reaches the end of the
  // payload.
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) {
    return a.m_p == b.m_p;
  }

 private:
  const char* m_p = nullptr;
  const char* m_base = nullptr;
  size_t* m_consumed = nullptr;
};

// Removes the bracketed exception id that nlohmann puts before its messages, leaving the text
// unchanged when no "] " follows the prefix.
std::string strip_exception_id(std::string message) {
  // "[json.exception.parse_error.101] parse error at ..." -> "parse error at ..."
  if (message.starts_with("[json.exception.")) {
    const size_t close = message.find("] ");
    if (close != std::string::npos) message.erase(0, close + 2);
  }
  return message;
}

// SAX handler that turns the reader's event stream into a Node tree. Values are attached to the
// innermost open container through add, while open and close maintain m_stack, the path of
// containers currently open. Any handler method returning false stops the parse, and the failure
// text is kept in m_error.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  // consumed points at the counter the CountingIterators update; it is read whenever a node is
  // added or a failure recorded, so it must outlive the parse.
  explicit TreeBuilder(const size_t* consumed) : m_consumed(consumed) {}

  bool null() override { return add(Node{}); }
  bool boolean(bool v) override {
    Node n;
    n.kind = Node::Kind::Bool;
    n.boolean = v;
    return add(std::move(n));
  }
  bool number_integer(number_integer_t v) override {
    Node n;
    n.kind = Node::Kind::Integer;
    n.integer = v;
    return add(std::move(n));
  }
  bool number_unsigned(number_unsigned_t v) override {
    Node n;
    n.kind = Node::Kind::Unsigned;
    n.unsigned_integer = v;
    return add(std::move(n));
  }
  // The raw number text is ignored; only the double value is kept.
  bool number_float(number_float_t v, const string_t&) override {
    Node n;
    n.kind = Node::Kind::Float;
    n.floating = v;
    return add(std::move(n));
  }
  bool string(string_t& v) override {
    Node n;
    n.kind = Node::Kind::String;
    n.text = std::move(v);
    return add(std::move(n));
  }
  // Binary events belong to binary formats; this handler refuses them with a message and position.
  bool binary(binary_t&) override { return fail_with("binary values are not JSON"); }
  bool start_object(std::size_t) override { return open(Node::Kind::Object); }
  // The key is held until the member's value arrives; add then moves it into the parent's keys, so
  // keys and items stay the same length.
  bool key(string_t& k) override {
    m_key = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Node::Kind::Array); }
  bool end_array() override { return close(); }
  // Syntax errors from the reader already name a line and column, so no offset is recorded; only
  // the first reported message is kept.
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    if (m_error.empty()) m_error = strip_exception_id(ex.what());
    return false;
  }

  Node& root() { return m_root; }
  const std::string& error() const { return m_error; }
  size_t error_offset() const { return m_error_offset; }

 private:
  // Stamps the node with the bytes read so far and appends it to the innermost open container, or
  // makes it the root when none is open. For an object parent the pending key goes in alongside,
  // so keys[i] names items[i].
  bool add(Node n) {
    n.offset = *m_consumed;
    if (m_stack.empty()) {
      m_root = std::move(n);
      return true;
    }
    Node& parent = *m_stack.back();
    if (parent.kind == Node::Kind::Object) {
      parent.keys.push_back(std::move(m_key));
    }
    parent.items.push_back(std::move(n));
    return true;
  }
  // The node add just placed: the root at top level, otherwise the parent's last item.
  Node* last_added() {
    if (m_stack.empty()) return &m_root;
    Node& parent = *m_stack.back();
    return &parent.items.back();
  }
  // A container is added like a scalar and then pushed, so following values land in it until its
  // close. Example: for {"a":[1]} the stack holds the object, then object and array, then the
  // object again after ']'.
  bool open(Node::Kind kind) {
    // The check runs before pushing, so at most kMaxDepth containers are open at once.
    if (m_stack.size() >= kMaxDepth) return fail_with("recursion limit exceeded");
    Node n;
    n.kind = kind;
    add(std::move(n));
    // Only the innermost open container grows, so pointers to the open path stay valid.
    m_stack.push_back(last_added());
    return true;
  }
  // Pops the innermost container; later values go to its parent again.
  bool close() {
    m_stack.pop_back();
    return true;
  }
  // Records a handler-raised failure with the current byte offset, which run turns into a line and
  // column.
  bool fail_with(std::string message) {
    m_error = std::move(message);
    m_error_offset = *m_consumed;
    return false;
  }

  const size_t* m_consumed;
  Node m_root;
  // Pointers to each open container, outermost first; they stay valid because only the back
  // container's items vector grows while they are open.
  std::vector<Node*> m_stack;
  // The most recent object key, waiting for its value.
  std::string m_key;
  std::string m_error;
  size_t m_error_offset = 0;
};

// Input quoted in a message is cut short (at a character boundary) so that a huge
// payload does not make a huge error text.
std::string clipped(const std::string& text) {
  // Example: a 70-byte ASCII string becomes its first 64 bytes plus the ellipsis; text of up to 64
  // bytes comes back whole.
  constexpr size_t kLimit = 64;
  if (text.size() <= kLimit) return text;
  // If byte 64 is a UTF-8 continuation byte (10xxxxxx), the cut moves back to the lead byte of
  // that character, so the result never ends inside a multi-byte sequence.
  size_t cut = kLimit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut) + "…";
}

// ---- field rules ----

enum class FieldKind : uint8_t { String, U32, U64, OptionalString };

// A field's JSON key and the rule used to check its value.
struct FieldSpec {
  std::string_view name;
  FieldKind kind;
};

// fields views a static array of FieldSpec in the variant's declaration order.
struct VariantSpec {
  std::string_view name;
  std::span<const FieldSpec> fields;
};

using FieldValue = std::variant<std::monostate, std::string, uint64_t, std::optional<std::string>>;

// Checks a payload against one vocabulary. run parses it into a Node tree, decode_enum picks the
// variant by the single member's key, decode_fields maps the body onto that variant's fields, and
// decode_field checks each value. Failure messages end with a position derived from a node's byte
// offset.
class Decoder {
 public:
  // payload and variants are views that must outlive the Decoder; enum_name appears only in error
  // messages.
  Decoder(std::string_view payload, std::string_view enum_name,
          std::span<const VariantSpec> variants)
      : m_payload(payload), m_enum(enum_name), m_variants(variants) {}

  // On success: the variant's index and its field values in declaration order.
  Result<std::pair<size_t, std::vector<FieldValue>>> run() {
    // The builder reads this counter as the bytes taken so far while both iterators update it.
    size_t consumed = 0;
    TreeBuilder builder(&consumed);
    const char* begin = m_payload.data();
    const char* end = begin + m_payload.size();
    // The final true asks for strict parsing, so anything but whitespace after the one value is an
    // error; parsing stops as soon as a handler method returns false.
    const bool ok = nlohmann::json::sax_parse(CountingIterator(begin, begin, &consumed),
                                              CountingIterator(end, begin, &consumed), &builder,
                                              nlohmann::json::input_format_t::json, true);
    if (!ok) {
      // Reader syntax errors already carry a line and column, so only handler-raised failures such
      // as the depth limit get a position appended.
      if (builder.error().starts_with("parse error")) return fail(builder.error());
      return fail(builder.error() + position(builder.error_offset()));
    }
    return decode_enum(builder.root());
  }

 private:
  // Accepts only an object with exactly one member whose key names a variant. A bare string gets
  // its own message because every variant here has fields, so a name alone can never decode.
  Result<std::pair<size_t, std::vector<FieldValue>>> decode_enum(const Node& root) {
    if (root.kind == Node::Kind::String) {
      return fail("invalid type: " + describe(root) +
                  ", expected a one-member object naming a variant of enum " + std::string(m_enum) +
                  " (every variant has fields)" + position(root.offset));
    }
    if (root.kind != Node::Kind::Object) {
      return fail("invalid type: " + describe(root) + ", expected enum " + std::string(m_enum) +
                  position(root.offset));
    }
    // Duplicate keys count separately, so {"SaveQuery":{},"SaveQuery":{}} fails with length 2.
    if (root.items.size() != 1) {
      return fail("invalid length " + std::to_string(root.items.size()) +
                  ", expected an object with exactly one member naming a variant of enum " +
                  std::string(m_enum) + position(root.offset));
    }
    // Names are compared exactly; the index of the matching spec is what the vocabulary's builders
    // are indexed with.
    const std::string& name = root.keys.front();
    const Node& body = root.items.front();
    for (size_t i = 0; i < m_variants.size(); ++i) {
      if (m_variants[i].name != name) continue;
      return std::pair{i, DBC_TRY(decode_fields(m_variants[i], body))};
    }
    // Example: with variants A and B the list reads `A`, `B`.
    std::string expected;
    for (const VariantSpec& v : m_variants) {
      expected += expected.empty() ? "`" : ", `";
      expected += v.name;
      expected += "`";
    }
    return fail("unknown variant `" + clipped(name) + "`, expected one of " + expected +
                position(body.offset));
  }

  // Example: RenameConnection in DbAction gives "struct variant DbAction::RenameConnection with 2
  // elements".
  std::string arity_text(const VariantSpec& v) const {
    const size_t n = v.fields.size();
    return "struct variant " + std::string(m_enum) + "::" + std::string(v.name) + " with " +
           std::to_string(n) + (n == 1 ? " element" : " elements");
  }

  // values starts with one monostate per field, meaning not yet seen, which is how duplicates and
  // missing fields are found below.
  Result<std::vector<FieldValue>> decode_fields(const VariantSpec& v, const Node& body) {
    std::vector<FieldValue> values(v.fields.size());
    // Array form: items match fields by position and the count must equal the field count.
    // Example: ["id1","New"] for RenameConnection fills id and name.
    if (body.kind == Node::Kind::Array) {
      if (body.items.size() != v.fields.size()) {
        return fail("invalid length " + std::to_string(body.items.size()) + ", expected " +
                    arity_text(v) + position(body.offset));
      }
      for (size_t i = 0; i < v.fields.size(); ++i) {
        values[i] = DBC_TRY(decode_field(v.fields[i], body.items[i]));
      }
      return values;
    }
    if (body.kind != Node::Kind::Object) {
      return fail("invalid type: " + describe(body) + ", expected " + arity_text(v) +
                  position(body.offset));
    }
    // Object form: members match fields by key, in any order.
    for (size_t m = 0; m < body.items.size(); ++m) {
      const std::string& key = body.keys[m];
      const Node& node = body.items[m];
      size_t i = 0;
      while (i < v.fields.size() && v.fields[i].name != key) ++i;
      // Unknown keys are neither type-checked nor counted, so a repeated unknown key also passes.
      if (i == v.fields.size()) continue;  // unknown keys are ignored
      // A second occurrence of a known key fails even with an equal value, and the position points
      // at the second value.
      if (!std::holds_alternative<std::monostate>(values[i])) {
        return fail("duplicate field `" + key + "`" + position(node.offset));
      }
      values[i] = DBC_TRY(decode_field(v.fields[i], node));
    }
    // A field still unseen after all members is an error, except an optional string, which becomes
    // empty as if null had been given.
    for (size_t i = 0; i < v.fields.size(); ++i) {
      if (!std::holds_alternative<std::monostate>(values[i])) continue;
      if (v.fields[i].kind == FieldKind::OptionalString) {
        values[i] = std::optional<std::string>();
        continue;
      }
      return fail("missing field `" + std::string(v.fields[i].name) + "`" + position(body.offset));
    }
    return values;
  }

  // Returns the alternative the field kind expects: std::string, uint64_t for both u32 and u64, or
  // an optional string.
  Result<FieldValue> decode_field(const FieldSpec& field, const Node& node) {
    auto refuse = [&](std::string_view problem, std::string_view expected) {
      return fail(std::string(problem) + ": " + describe(node) + ", expected " +
                  std::string(expected) + " for field `" + std::string(field.name) + "`" +
                  position(node.offset));
    };
    switch (field.kind) {
      case FieldKind::String:
        if (node.kind == Node::Kind::String) return FieldValue(node.text);
        return refuse("invalid type", "a string");
      case FieldKind::OptionalString:
        if (node.kind == Node::Kind::String) return FieldValue(std::optional(node.text));
        if (node.kind == Node::Kind::Null) return FieldValue(std::optional<std::string>());
        return refuse("invalid type", "a string or null");
      case FieldKind::U32:
      case FieldKind::U64: {
        const bool narrow = field.kind == FieldKind::U32;
        const std::string_view type = narrow ? "u32" : "u64";
        // Both widths decode into uint64_t; narrow only lowers the accepted maximum.
        const uint64_t max = narrow ? UINT32_MAX : UINT64_MAX;
        // The reader reports non-negative integers as unsigned. Example: 4294967296 for a u32
        // field fails as "invalid value: integer `4294967296`, expected u32".
        if (node.kind == Node::Kind::Unsigned) {
          if (node.unsigned_integer <= max) return FieldValue(node.unsigned_integer);
          return refuse("invalid value", type);
        }
        // The reader hands "-0" over as a signed zero.
        if (node.kind == Node::Kind::Integer && node.integer == 0) return FieldValue(uint64_t{0});
        // Negative integers are refused as invalid values; floats such as 1.0, strings, null and
        // containers as invalid types.
        return refuse(node.kind == Node::Kind::Integer ? "invalid value" : "invalid type", type);
      }
    }
    return fail("unknown field kind");
  }

  // Text for a value inside error messages; strings are clipped and re-escaped as JSON so quotes
  // and control characters print readably.
  static std::string describe(const Node& node) {
    switch (node.kind) {
      case Node::Kind::Null:
        return "null";
      case Node::Kind::Bool:
        return node.boolean ? "boolean `true`" : "boolean `false`";
      case Node::Kind::Integer:
        return "integer `" + std::to_string(node.integer) + "`";
      case Node::Kind::Unsigned:
        return "integer `" + std::to_string(node.unsigned_integer) + "`";
      case Node::Kind::Float:
        // Formats the double the way nlohmann writes JSON numbers.
        return "floating point `" + nlohmann::json(node.floating).dump() + "`";
      case Node::Kind::String:
        return "string " + nlohmann::json(clipped(node.text)).dump();
      case Node::Kind::Array:
        return "sequence";
      case Node::Kind::Object:
        return "map";
    }
    return "value";
  }

  std::string position(size_t offset) const {
    size_t line = 1;
    size_t column = 0;
    // Offsets past the payload are clamped to its size.
    const size_t end = std::min(offset, m_payload.size());
    for (size_t i = 0; i < end; ++i) {
      if (m_payload[i] == '\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(column);
  }

  std::string_view m_payload;
  std::string_view m_enum;
  std::span<const VariantSpec> m_variants;
};

// ---- the field rules and constructors, derived from each variant's field list ----

template <class V, class T>
constexpr FieldKind kind_of(const ActionField<V, T>&) {
  // A member type outside the four listed stops compilation here, so each FieldKind maps to
  // exactly one C++ type.
  static_assert(ActionFieldValue<T>,
                "an action field must be a string, u32, u64 or optional string");
  if constexpr (std::same_as<T, std::string>) return FieldKind::String;
  if constexpr (std::same_as<T, uint32_t>) return FieldKind::U32;
  if constexpr (std::same_as<T, uint64_t>) return FieldKind::U64;
  if constexpr (std::same_as<T, std::optional<std::string>>) return FieldKind::OptionalString;
}

// Builds the spec array at compile time by walking fields() in declaration order, so spec i
// describes the member that build fills from values[i].
template <DescribedVariant V>
constexpr auto make_field_specs() {
  std::array<FieldSpec, field_count<V>()> specs{};
  size_t i = 0;
  for_each_field<V>([&](const auto& f) { specs[i++] = FieldSpec{f.name, kind_of(f)}; });
  return specs;
}

// A variable template gives each spec array static storage, so the spans in VariantSpec never view
// a temporary.
template <DescribedVariant V>
inline constexpr auto kFieldSpecs = make_field_specs<V>();

// Decoded values have the kinds their specs asked for, and a u32 was range-checked.
void take(std::string& member, FieldValue& value) {
  member = std::move(std::get<std::string>(value));
}
void take(uint32_t& member, FieldValue& value) {
  member = static_cast<uint32_t>(std::get<uint64_t>(value));
}
void take(uint64_t& member, FieldValue& value) { member = std::get<uint64_t>(value); }
void take(std::optional<std::string>& member, FieldValue& value) {
  member = std::move(std::get<std::optional<std::string>>(value));
}

// Default-constructs the variant, moves each decoded value into its member in fields() order, then
// wraps it in Outer through Outer's templated constructor.
template <DescribedVariant V, class Outer>
Outer build(std::vector<FieldValue>& values) {
  V v{};
  size_t i = 0;
  for_each_field<V>([&](const auto& f) { take(v.*f.member, values[i++]); });
  return Outer(std::move(v));
}

// The decoder's view of a vocabulary: one spec and one constructor per variant, in order.
template <class Outer, class Variant = typename Outer::Variant>
struct Vocabulary;
// Unpacks Outer::Variant's alternatives so specs[i] and builders[i] both belong to the i-th
// alternative, and run's index selects the matching builder.
template <class Outer, class... Vs>
struct Vocabulary<Outer, std::variant<Vs...>> {
  static constexpr std::array<VariantSpec, sizeof...(Vs)> specs{
      {VariantSpec{Vs::NAME, kFieldSpecs<Vs>}...}};
  static constexpr std::array<Outer (*)(std::vector<FieldValue>&), sizeof...(Vs)> builders{
      {&build<Vs, Outer>...}};
};

template <class Outer>
Result<Outer> decode_vocabulary(std::string_view payload, std::string_view enum_name) {
  using Table = Vocabulary<Outer>;
  auto [index, values] = DBC_TRY(Decoder(payload, enum_name, Table::specs).run());
  // The builder moves the decoded values out of the vector.
  return Table::builders[index](values);
}

}  // namespace

// Example: {"RemoveConnection":{"id":"x"}} decodes to a DbAction holding RemoveConnection with id
// "x"; failures name DbAction in their text.
Result<DbAction> decode_db_action(std::string_view payload) {
  return decode_vocabulary<DbAction>(payload, "DbAction");
}

Result<DbClientOperation> decode_db_client_operation(std::string_view payload) {
  return decode_vocabulary<DbClientOperation>(payload, "DbClientOperation");
}

}  // namespace db_client
