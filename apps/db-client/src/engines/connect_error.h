#pragma once
// Why opening a server connection failed, in the detail the session needs to decide whether to
// ask the user for a password: the server's text, and whether a password was what it lacked.
#include <cstdint>
#include <expected>
#include <string>

namespace db_client {

enum class PasswordNeed : uint8_t {
  None,      // the failure has nothing to do with a password
  Missing,   // the server asked for a password and none was sent
  Rejected,  // a password was sent and the server turned it down
};

struct ConnectError {
  std::string message;
  PasswordNeed password = PasswordNeed::None;
};

template <class T>
using ConnectResult = std::expected<T, ConnectError>;

}  // namespace db_client
