#pragma once
// The decoded form of a change and its canonical encoding.
#include <string>
#include <string_view>
#include <vector>

#include "vorn_ui/doc.h"

namespace vorn_ui::doc::detail {

enum class OpType : std::uint8_t {
  Put = 1,
  PutObject = 2,
  DeleteKey = 3,
  Insert = 4,
  InsertObject = 5,
  InsertText = 6,
  DeleteElem = 7,
};

// Inside an encoded change, the actor of an id indexes the change's actor table (0 = the
// change's own actor); inside a Document it indexes the document's actor list.
struct Op {
  OpType type = OpType::Put;
  ObjId obj;
  std::string key;  // Put, PutObject, DeleteKey
  ObjId ref;        // Insert*: element the new one follows (counter 0 = start); DeleteElem: target
  Scalar value;     // Put, Insert
  ObjKind kind = ObjKind::Map;  // PutObject, InsertObject
  std::string text;             // InsertText: valid UTF-8, not empty
  std::uint64_t width = 1;      // operation ids used: code points of `text`, else 1
};

struct ChangeBody {
  ActorId actor{};
  std::uint64_t seq = 0;
  std::uint64_t start_op = 0;
  std::vector<ChangeHash> deps;  // sorted, distinct
  std::vector<ActorId> others;   // actor table entries 1..n
  std::vector<Op> ops;
};

std::string encode_body(const ChangeBody& body);
Result<ChangeBody> decode_body(std::string_view bytes);
std::uint64_t op_width_total(const ChangeBody& body);

}  // namespace vorn_ui::doc::detail
