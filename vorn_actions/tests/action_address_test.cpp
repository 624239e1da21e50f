/*
 * Tests that addresses round-trip through encode and decode for awkward and random bytes. It also
 * checks that malformed encodings are refused with invalid_address, and that search commands carry
 * and recover an address.
 */
#include "vorn_actions/action_address.h"

#include <gtest/gtest.h>

#include <random>

namespace vorn_actions {
namespace {

using namespace std::string_literals;

TEST(ActionAddress, RoundTripsAwkwardIdentifiers) {
  // The s literal keeps the embedded NUL in the id, "50%/%2F" must come back literally rather than
  // be read as an escape, and the empty pair encodes to just "/".
  const std::vector<ActionAddress> cases = {
      {"connection:0b7e4c2a-5d0e-4f4e-9d2b-7a1c3e5f6a7b", "connect"},
      {"schema/conn/my/schema", "focus"},
      {"relation/c/main/\xc3\xa9t\xc3\xa9 \xe2\x80\x94 t", "browse"},
      {"table:main\0albums"s, "browse"},
      {"50%/%2F", "a/b%"},
      {"\x01"
       "action\x1f",
       "\x7f"},
      {"", ""},
      {"\xff\xfe not utf-8", "x"},
  };
  for (const ActionAddress& a : cases) {
    const std::string encoded = a.encode();
    EXPECT_EQ(std::count(encoded.begin(), encoded.end(), '/'), 1) << encoded;
    // NUL is below 0x20, so it is escaped as %00.
    EXPECT_EQ(encoded.find('\0'), std::string::npos);
    auto back = ActionAddress::decode(encoded);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, a);
  }
}

TEST(ActionAddress, RandomBytesRoundTrip) {
  // A fixed seed keeps the random bytes the same on every run.
  std::mt19937 rng(9);
  for (int i = 0; i < 500; ++i) {
    ActionAddress a;
    for (int k = 0; k < 12; ++k) a.resource_id.push_back(static_cast<char>(rng() & 0xff));
    for (int k = 0; k < 4; ++k) a.action_name.push_back(static_cast<char>(rng() & 0xff));
    auto back = ActionAddress::decode(a.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, a);
  }
}

TEST(ActionAddress, RefusesMalformedEncodings) {
  // These are refused, in order, for no slash, two slashes, a short escape, non-hex digits, a
  // trailing '%' and a lone '%'.
  for (std::string_view bad : {"no-slash", "a/b/c", "a%2/b", "a%zz/b", "a/b%", "%/x"}) {
    auto decoded = ActionAddress::decode(bad);
    EXPECT_FALSE(decoded) << bad;
    if (!decoded) {
      EXPECT_EQ(decoded.error().code, "invalid_address");
    }
  }
  // Lower-case hex is accepted too.
  auto lower = ActionAddress::decode("a%2fb/c");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->resource_id, "a/b");
}

TEST(ActionAddress, SearchCommandCarriesTheAddress) {
  const ActionAddress a{"schema/c/pub/lic", "focus"};
  const std::string command = action_command(a);
  EXPECT_EQ(command,
            "\x01"
            "action\x1f"
            "schema%2Fc%2Fpub%2Flic/focus");
  EXPECT_EQ(action_address_from_command(command), a);
  EXPECT_EQ(action_address_from_command("schema%2Fc/focus"), std::nullopt);
  // The prefix is present but the rest has no slash, so decoding fails and the result is none.
  EXPECT_EQ(action_address_from_command("\x01"
                                        "action\x1f"
                                        "broken"),
            std::nullopt);
}

}  // namespace
}  // namespace vorn_actions
