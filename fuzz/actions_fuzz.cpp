// Both action decoders on arbitrary bytes: they must never crash, and whatever they
// accept must encode and decode back to the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "document/actions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  if (auto action = db_client::decode_db_action(payload)) {
    auto again = db_client::decode_db_action(db_client::encode(*action).payload);
    if (!again || !(*again == *action)) std::abort();
  }
  if (auto op = db_client::decode_db_client_operation(payload)) {
    auto again = db_client::decode_db_client_operation(db_client::encode(*op).payload);
    if (!again || !(*again == *op)) std::abort();
  }
  return 0;
}
