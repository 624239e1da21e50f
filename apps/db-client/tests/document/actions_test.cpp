/*
 * Tests the JSON wire format of DbClientOperation and DbAction. encode writes a type name plus a
 * one-key object holding the variant's fields. The decoders accept the object or a positional
 * array form and refuse wrong types, ranges, lengths, names and nesting with descriptive,
 * position-bearing, length-clipped errors.
 */
#include "document/actions.h"

#include <gtest/gtest.h>

namespace db_client {
namespace {

using Op = DbClientOperation;
// A fixed id in canonical UUID text, shared by the cases below.
const std::string kId = "0b7e4c2a-5d0e-4f4e-9d2b-7a1c3e5f6a7b";

// Builds depth nested empty arrays, e.g. nested(2) is "[[]]", to probe the decoder's nesting
// limit.
std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each payload is an object with one key naming the variant, holding its fields in declaration
// order. Operations use the type db_client.operation and actions db_client.action. An absent
// schema is written as null, full u64 and u32-range numbers are written exactly, quotes and
// control characters are escaped, and the middle dot stays raw UTF-8.
TEST(ActionEncoding, WritesOneMemberObjectsInDeclarationOrder) {
  struct Case {
    vorn_actions::EncodedAction got;
    std::string type;
    std::string payload;
  };
  const Case cases[] = {
      {encode(Op(Op::RunQuery{kId, "SELECT 1"})), "db_client.operation",
       R"({"RunQuery":{"connection_id":")" + kId + R"(","sql":"SELECT 1"}})"},
      {encode(Op(Op::FocusCatalog{kId, std::nullopt})), "db_client.operation",
       R"({"FocusCatalog":{"connection_id":")" + kId + R"(","schema":null}})"},
      {encode(Op(Op::FocusCatalog{"c", "public"})), "db_client.operation",
       R"({"FocusCatalog":{"connection_id":"c","schema":"public"}})"},
      {encode(Op(Op::ShowResult{"c", 18446744073709551615ull})), "db_client.operation",
       R"({"ShowResult":{"connection_id":"c","result_generation":18446744073709551615}})"},
      {encode(Op(Op::RunHistory{"c", 7})), "db_client.operation",
       R"({"RunHistory":{"connection_id":"c","generation":7}})"},
      {encode(Op(Op::Connect{"c"})), "db_client.operation", R"({"Connect":{"connection_id":"c"}})"},
      {encode(Op(Op::BrowseTable{"c", "main", "albums"})), "db_client.operation",
       R"({"BrowseTable":{"connection_id":"c","schema":"main","table":"albums"}})"},
      {encode(Op(Op::ExportCsv{"c", 3})), "db_client.operation",
       R"({"ExportCsv":{"connection_id":"c","result_generation":3}})"},
      {encode(DbAction(DbAction::AddConnection{"i", "n", "postgres", "h", 70000, "d", "u", "f"})),
       "db_client.action",
       R"({"AddConnection":{"id":"i","name":"n","engine":"postgres","host":"h","port":70000,)"
       R"("database":"d","user":"u","file_path":"f"}})"},
      {encode(DbAction(DbAction::RemoveConnection{"i"})), "db_client.action",
       R"({"RemoveConnection":{"id":"i"}})"},
      {encode(DbAction(DbAction::RenameConnection{"i", "New"})), "db_client.action",
       R"({"RenameConnection":{"id":"i","name":"New"}})"},
      {encode(DbAction(DbAction::SaveQuery{"i", "q", "SELECT \"x\"\n\t\xc2\xb7"})),
       "db_client.action", R"({"SaveQuery":{"id":"i","name":"q","sql":"SELECT \"x\"\n\t·"}})"},
      {encode(DbAction(DbAction::RemoveQuery{"i"})), "db_client.action",
       R"({"RemoveQuery":{"id":"i"}})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got.type_name, c.type);
    EXPECT_EQ(c.got.payload, c.payload);
  }
}

// The value tree must serialize to exactly the encoded payload text.
TEST(ActionEncoding, ValueTreeHasTheTextShape) {
  const DbAction action = DbAction::SaveQuery{"i", "q", "s"};
  const auto tree = to_json(action);
  ASSERT_TRUE(tree.is_object());
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree.begin().key(), "SaveQuery");
  EXPECT_EQ(tree.dump(), encode(action).payload);
}

// Invalid UTF-8 in a field becomes U+FFFD when encoding, so the payload stays valid JSON and still
// decodes.
TEST(ActionEncoding, InvalidUtf8IsReplacedNotFatal) {
  const auto encoded = encode(DbAction(DbAction::RenameConnection{"i", "bad \xff name"}));
  EXPECT_EQ(encoded.payload,
            "{\"RenameConnection\":{\"id\":\"i\",\"name\":\"bad \xef\xbf\xbd name\"}}");
  EXPECT_TRUE(decode_db_action(encoded.payload));
}

// The action carries the id as text, the engine text, the port and the host, but never the
// password. The test searches the encoded payload for part of the password. The connected flag is
// not carried either.
TEST(ActionEncoding, ProfileBecomesAddConnectionWithoutItsPassword) {
  ConnectionProfile p = new_profile("Prod · main", EngineKind::MySQL);
  p.password = "hunter2-secret";
  p.database = "shop";
  p.user = "app";
  p.connected = true;
  const auto add = add_connection_action(p);
  EXPECT_EQ(add.id, p.id.to_string());
  EXPECT_EQ(add.engine, "mysql");
  EXPECT_EQ(add.port, 3306u);
  EXPECT_EQ(add.host, "localhost");
  EXPECT_EQ(encode(DbAction(add)).payload.find("hunter2"), std::string::npos);
  for (auto [kind, text] :
       {std::pair{EngineKind::SQLite, "sqlite"}, std::pair{EngineKind::PostgreSQL, "postgres"}}) {
    EXPECT_EQ(add_connection_action(new_profile("x", kind)).engine, text);
  }
}

// Covers every variant, including an embedded NUL, an empty name and a connection id that is not a
// UUID. Ids are not checked as UUIDs when decoding.
TEST(ActionDecoding, EveryVariantRoundTrips) {
  const std::vector<DbAction> actions = {
      DbAction::AddConnection{kId, "n", "sqlite", "", 0, "", "", "/tmp/a b.db"},
      DbAction::RemoveConnection{kId}, DbAction::RenameConnection{kId, "é"},
      DbAction::SaveQuery{kId, "", std::string("a\0b", 3)}, DbAction::RemoveQuery{kId}};
  for (const auto& a : actions) {
    auto back = decode_db_action(encode(a).payload);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, a);
  }
  const std::vector<Op> ops = {Op::FocusCatalog{kId, std::nullopt},
                               Op::FocusCatalog{kId, "s/x"},
                               Op::ShowResult{kId, 1},
                               Op::RunHistory{kId, 2},
                               Op::RunQuery{kId, "x"},
                               Op::Connect{"not a uuid"},
                               Op::BrowseTable{kId, "s", "t"},
                               Op::ExportCsv{kId, 0}};
  for (const auto& o : ops) {
    auto back = decode_db_client_operation(encode(o).payload);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, o);
  }
}

TEST(ActionDecoding, AcceptedForms) {
  const std::pair<std::string, Op> ops[] = {
      {R"({"FocusCatalog":{"connection_id":"c"}})", Op::FocusCatalog{"c", std::nullopt}},
      {R"({"FocusCatalog":["c",null]})", Op::FocusCatalog{"c", std::nullopt}},
      {R"({"FocusCatalog":["c","public"]})", Op::FocusCatalog{"c", "public"}},
      {R"({"RunQuery":["c","SELECT 1"]})", Op::RunQuery{"c", "SELECT 1"}},
      {" \n\t{ \"Connect\" : { \"connection_id\" : \"anything\" } }\r\n ", Op::Connect{"anything"}},
      {R"({"Connect":{"extra":[1,{"deep":true}],"connection_id":"c","more":null}})",
       Op::Connect{"c"}},
      {R"({"ShowResult":{"result_generation":18446744073709551615,"connection_id":"c"}})",
       Op::ShowResult{"c", 18446744073709551615ull}},
      {R"({"RunHistory":["c",-0]})", Op::RunHistory{"c", 0}},
      {R"({"BrowseTable":{"connection_id":"c","schema":"a\u0000b","table":"\u00e9"}})",
       Op::BrowseTable{"c", std::string("a\0b", 3), "é"}},
      // Two object levels plus 126 arrays: exactly the 128 levels allowed.
      {R"({"Connect":{"x":)" + nested(126) + R"(,"connection_id":"c"}})", Op::Connect{"c"}},
  };
  for (const auto& [payload, expected] : ops) {
    auto got = decode_db_client_operation(payload);
    ASSERT_TRUE(got) << payload << ": " << got.error();
    EXPECT_EQ(*got, expected) << payload;
  }
  // Ports up to 4294967295 are accepted, because the field is decoded as u32 even though profiles
  // use 16-bit ports.
  const std::pair<std::string, DbAction> actions[] = {
      {R"({"RemoveConnection":{"id":"x","ignored":1}})", DbAction::RemoveConnection{"x"}},
      {R"({"AddConnection":{"id":"i","name":"n","engine":"e","host":"h","port":70000,)"
       R"("database":"d","user":"u","file_path":"f"}})",
       DbAction::AddConnection{"i", "n", "e", "h", 70000, "d", "u", "f"}},
      {R"({"AddConnection":["i","n","e","h",4294967295,"d","u","f"]})",
       DbAction::AddConnection{"i", "n", "e", "h", 4294967295u, "d", "u", "f"}},
      {R"({"SaveQuery":["i","n","s"]})", DbAction::SaveQuery{"i", "n", "s"}},
  };
  for (const auto& [payload, expected] : actions) {
    auto got = decode_db_action(payload);
    ASSERT_TRUE(got) << payload << ": " << got.error();
    EXPECT_EQ(*got, expected) << payload;
  }
}

// The array form must match the field count exactly. The error names the variant and its count,
// using the singular "element" for one.
TEST(ActionDecoding, ShortArraysNameTheVariantAndItsArity) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"AddConnection":["i","n","e","h",1,"d","u"]})",
       "struct variant DbAction::AddConnection with 8 elements"},
      {R"({"RemoveConnection":[]})", "struct variant DbAction::RemoveConnection with 1 element"},
      {R"({"RenameConnection":["i"]})",
       "struct variant DbAction::RenameConnection with 2 elements"},
      {R"({"SaveQuery":["i","n"]})", "struct variant DbAction::SaveQuery with 3 elements"},
      {R"({"RemoveQuery":[]})", "struct variant DbAction::RemoveQuery with 1 element"},
      {R"({"FocusCatalog":["c"]})",
       "struct variant DbClientOperation::FocusCatalog with 2 elements"},
      {R"({"ShowResult":["c"]})", "struct variant DbClientOperation::ShowResult with 2 elements"},
      {R"({"RunHistory":[]})", "struct variant DbClientOperation::RunHistory with 2 elements"},
      {R"({"RunQuery":["c"]})", "struct variant DbClientOperation::RunQuery with 2 elements"},
      {R"({"Connect":[]})", "struct variant DbClientOperation::Connect with 1 element"},
      {R"({"BrowseTable":["c","s"]})",
       "struct variant DbClientOperation::BrowseTable with 3 elements"},
      {R"({"ExportCsv":["c"]})", "struct variant DbClientOperation::ExportCsv with 2 elements"},
  };
  for (const auto& [payload, text] : cases) {
    // The expected text decides which decoder to call, since each decoder knows only its own
    // variants.
    const bool is_action = text.find("DbAction::") != std::string::npos;
    const std::string error =
        is_action ? decode_db_action(payload).error() : decode_db_client_operation(payload).error();
    EXPECT_NE(error.find("expected " + text), std::string::npos) << payload << " -> " << error;
  }
  // Too many elements is refused with the same expectation.
  EXPECT_NE(decode_db_client_operation(R"({"Connect":["a","b"]})").error().find("with 1 element"),
            std::string::npos);
}

// The port must be a JSON integer from 0 to 4294967295; floats, even 5432.0 and 5e3, strings and
// null are refused. Duplicate keys fail whatever the second value's type is. The outer object must
// have exactly one key. Variant names are case-sensitive.
TEST(ActionDecoding, RefusedPayloads) {
  const std::string add_prefix =
      R"({"AddConnection":{"id":"i","name":"n","engine":"e","host":"h",)";
  const std::string add_suffix = R"(,"database":"d","user":"u","file_path":"f"}})";
  const std::pair<std::string, std::string> actions[] = {
      {add_prefix + R"("port":-1)" + add_suffix, "invalid value: integer `-1`, expected u32"},
      {add_prefix + R"("port":4294967296)" + add_suffix,
       "invalid value: integer `4294967296`, expected u32"},
      {add_prefix + R"("port":5432.0)" + add_suffix, "invalid type: floating point"},
      {add_prefix + R"("port":5e3)" + add_suffix, "invalid type: floating point"},
      {add_prefix + R"("port":"5432")" + add_suffix, "invalid type: string \"5432\", expected u32"},
      {add_prefix + R"("port":null)" + add_suffix, "invalid type: null, expected u32"},
      {R"({"AddConnection":{"id":"i","port":1}})", "missing field `name`"},
      {R"({"RemoveConnection":{"id":"a","id":"b"}})", "duplicate field `id`"},
      {R"({"RemoveConnection":{"id":"a","id":1}})", "duplicate field `id`"},
      {R"({"RemoveConnection":{}})", "missing field `id`"},
      {R"({"RemoveConnection":{"id":5}})", "invalid type: integer `5`, expected a string"},
      {R"({"RemoveQuery":{"id":true}})", "invalid type: boolean `true`, expected a string"},
      {R"({"RemoveQuery":"x"})", "expected struct variant DbAction::RemoveQuery with 1 element"},
      {R"({"Explode":{"id":"x"}})",
       "unknown variant `Explode`, expected one of `AddConnection`, `RemoveConnection`, "
       "`RenameConnection`, `SaveQuery`, `RemoveQuery`"},
      {R"({"removeConnection":{"id":"x"}})", "unknown variant `removeConnection`"},
      {R"({})", "invalid length 0"},
      {R"({"RemoveQuery":{"id":"a"},"SaveQuery":["a","b","c"]})", "invalid length 2"},
      {R"([{"RemoveQuery":{"id":"a"}}])", "invalid type: sequence, expected enum DbAction"},
      {R"({"RemoveQuery":{"id":"a"}} x)", "parse error at line 1, column 28"},
      {R"({"RemoveQuery":{"id":"a"}}{})", "expected end of input"},
      {R"({"RemoveQuery":{"id":"a"})", "parse error"},
      {"", "parse error"},
      {"{\"RemoveQuery\":{\"id\":\"\xff\"}}", "parse error"},
  };
  for (const auto& [payload, text] : actions) {
    auto got = decode_db_action(payload);
    ASSERT_FALSE(got) << payload;
    EXPECT_NE(got.error().find(text), std::string::npos) << payload << " -> " << got.error();
  }
  // For operations, a generation outside the u64 range or with a fraction is refused. Two object
  // levels plus 127 arrays make 129, one past the limit. 5000 nested arrays hit the same limit
  // error.
  const std::pair<std::string, std::string> ops[] = {
      {R"({"ShowResult":{"connection_id":"c","result_generation":-3}})",
       "invalid value: integer `-3`, expected u64"},
      {R"({"ShowResult":{"connection_id":"c","result_generation":18446744073709551616}})",
       "expected u64"},
      {R"({"RunHistory":{"connection_id":"c","generation":1.5}})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"FocusCatalog":{"connection_id":"c","schema":3}})", "expected a string or null"},
      {R"({"FocusCatalog":{"schema":"s"}})", "missing field `connection_id`"},
      {R"({"RunQuery":{"connection_id":"c","sql":null}})", "invalid type: null, expected a string"},
      {R"({"Connect":{"x":)" + nested(127) + R"(,"connection_id":"c"}})",
       "recursion limit exceeded"},
      {nested(5000), "recursion limit exceeded"},
      {R"({"Nope":1})",
       "expected one of `FocusCatalog`, `ShowResult`, `RunHistory`, `RunQuery`, `Connect`, "
       "`BrowseTable`, `ExportCsv`"},
  };
  for (const auto& [payload, text] : ops) {
    auto got = decode_db_client_operation(payload);
    ASSERT_FALSE(got) << payload;
    EXPECT_NE(got.error().find(text), std::string::npos) << payload << " -> " << got.error();
  }
}

// A bare string naming a variant is refused for every variant, since each one carries fields.
TEST(ActionDecoding, BareVariantNamesAreRefused) {
  for (std::string_view name :
       {"AddConnection", "RemoveConnection", "RenameConnection", "SaveQuery", "RemoveQuery"}) {
    auto got = decode_db_action("\"" + std::string(name) + "\"");
    ASSERT_FALSE(got) << name;
    EXPECT_NE(got.error().find("invalid type: string"), std::string::npos) << got.error();
  }
  for (std::string_view name : {"FocusCatalog", "ShowResult", "RunHistory", "RunQuery", "Connect",
                                "BrowseTable", "ExportCsv"}) {
    EXPECT_FALSE(decode_db_client_operation("\"" + std::string(name) + "\"")) << name;
  }
}

// Quoted input is clipped, so a 100000-character value still yields an error under a few hundred
// bytes. The error still names the field.
TEST(ActionDecoding, QuotedInputInErrorsIsClipped) {
  const std::string huge(100000, 'x');
  auto got =
      decode_db_action(R"({"AddConnection":["i","n","e","h",")" + huge + R"(","d","u","f"]})");
  ASSERT_FALSE(got);
  EXPECT_LT(got.error().size(), 300u) << got.error();
  EXPECT_NE(got.error().find("for field `port`"), std::string::npos);
  auto unknown = decode_db_action("{\"" + huge + "\":{}}");
  ASSERT_FALSE(unknown);
  EXPECT_LT(unknown.error().size(), 400u);
}

TEST(ActionDecoding, ErrorsSayWhere) {
  auto got = decode_db_action("{\"RemoveConnection\":\n  {\"id\": 12}}");
  ASSERT_FALSE(got);
  EXPECT_NE(got.error().find("at line 2 column"), std::string::npos) << got.error();
  // Operations and actions do not decode as each other.
  EXPECT_FALSE(decode_db_action(encode(Op(Op::Connect{"c"})).payload));
  EXPECT_FALSE(decode_db_client_operation(encode(DbAction(DbAction::RemoveQuery{"c"})).payload));
}

}  // namespace
}  // namespace db_client
