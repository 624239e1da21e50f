/*
 * Tests identifier humanizing, the operation type check and text arguments. It also tests action
 * specs: ready payloads and marks, text encoders with their type check, unavailability, and lookup
 * by name.
 */
#include "vorn_actions/action_spec.h"

#include <gtest/gtest.h>

#include "vorn_actions/humanize.h"

namespace vorn_actions {
namespace {

TEST(Humanize, SplitsIdentifiersIntoASentence) {
  // Covers splits from lower to upper case and at acronyms, separators, a digit staying in its
  // word as in "Table2Rows", and empty results from empty or separator-only input.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"AddConnection", "Add connection"},
      {"RemoveQuery", "Remove query"},
      {"FocusCatalog", "Focus catalog"},
      {"ExportCsv", "Export csv"},
      {"RunSQL", "Run SQL"},
      {"SQLQuery", "SQL query"},
      {"export_csv", "Export csv"},
      {"save-query", "Save query"},
      {"connect", "Connect"},
      {"Table2Rows", "Table2 rows"},
      {"", ""},
      {"__", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(humanize_identifier(in), out) << in;
}

TEST(EnforceOperationType, PassesOnlyTheExpectedType) {
  EncodedAction op{"db_client.operation", "{}"};
  auto ok = enforce_operation_type(op, "db_client.operation");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, op);
  auto wrong = enforce_operation_type(op, "db_client.action");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().code, "wrong_action_type");
  // The message names the expected type, and display_text returns that message as is.
  EXPECT_NE(wrong.error().display_text().find("db_client.action"), std::string::npos);
}

TEST(ActionArgs, TextIsPresentOnlyWhenGiven) {
  ActionArgs args = ActionArgs::with_value("SELECT 1");
  EXPECT_EQ(args.text("value"), "SELECT 1");
  EXPECT_EQ(args.text("other"), std::nullopt);
  EXPECT_EQ(ActionArgs{}.text("value"), std::nullopt);
  args.set_text("value", "");
  // An empty text still counts as present, unlike an absent key.
  EXPECT_EQ(args.text("value"), "");
}

TEST(ActionSpec, ReadyPayloadAndMarks) {
  // The payload is routed as given, so encode returns it unchanged.
  EncodedAction payload{"db_client.operation", R"({"Connect":{"connection_id":"x"}})"};
  ActionSpec spec = ActionSpec::operation("connect", "Connect", payload)
                        .execution({.mode = ExecutionMode::Tracked});
  EXPECT_EQ(spec.target(), SpecTarget::Operation);
  EXPECT_EQ(spec.type_name(), "db_client.operation");
  EXPECT_FALSE(spec.is_destructive());
  // The designated initializer leaves confirm and explicit_setting false, so the equality compares
  // all three fields.
  EXPECT_EQ(spec.execution_setting(), (Execution{.mode = ExecutionMode::Tracked}));
  EXPECT_EQ(spec.encode(), payload);

  ActionSpec remove =
      ActionSpec::document_action("remove", "Remove saved connection", {"db_client.action", "{}"})
          .destructive();
  EXPECT_EQ(remove.target(), SpecTarget::DocumentAction);
  EXPECT_TRUE(remove.is_destructive());
  // No execution builder was called, so the setting is absent rather than defaulted.
  EXPECT_EQ(remove.execution_setting(), std::nullopt);
}

TEST(ActionSpec, TextEncoderGetsTheArgumentAndItsTypeIsChecked) {
  TextParameter param{"SQL query", "SELECT …", std::nullopt};
  // The encoder copies the value argument into the payload so the test can see what it received.
  auto encoder = [](const ActionArgs& args) -> ActionResult<EncodedAction> {
    return EncodedAction{"db_client.operation", args.text("value").value_or("<none>")};
  };
  ActionSpec spec =
      ActionSpec::text_operation("query", "Run SQL", "db_client.operation", param, encoder)
          .destructive()
          .execution({.mode = ExecutionMode::Immediate, .confirm = true, .explicit_setting = true});
  ASSERT_TRUE(spec.parameter());
  EXPECT_EQ(spec.parameter()->label, "SQL query");
  // The chained builders act on the same spec, so the execution setting survives alongside the
  // destructive mark.
  EXPECT_EQ(spec.execution_setting(), (Execution{ExecutionMode::Immediate, true, true}));
  EXPECT_EQ(spec.encode(ActionArgs::with_value("SELECT 2"))->payload, "SELECT 2");
  EXPECT_EQ(spec.encode()->payload, "<none>");

  ActionSpec miswired =
      ActionSpec::text_operation("save", "Save", "db_client.action", param,
                                 [](const ActionArgs&) -> ActionResult<EncodedAction> {
                                   return EncodedAction{"db_client.operation", "{}"};
                                 });
  // The encoder returns db_client.operation while the spec declares db_client.action, so encode
  // refuses.
  EXPECT_EQ(miswired.encode().error().code, "wrong_action_type");
}

TEST(ActionSpec, UnavailableSpecRefusesWithItsCodeAndMessage) {
  ActionSpec spec = ActionSpec::operation("query", "Run SQL", {"db_client.operation", "{}"})
                        .unavailable("not_connected", "Open a saved connection before running SQL");
  ASSERT_TRUE(spec.unavailability());
  // The spec has a ready payload, yet unavailability wins.
  auto refused = spec.encode();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            (ActionError{"not_connected", "Open a saved connection before running SQL"}));
}

TEST(Resource, FindsActionsByName) {
  Resource r{"database.connection", "connection:x", "Local", {}};
  r.actions.push_back(ActionSpec::operation("connect", "Connect", {"t", "{}"}));
  r.actions.push_back(ActionSpec::document_action("remove", "Remove", {"u", "{}"}));
  ASSERT_NE(r.find_action("remove"), nullptr);
  // Lookup returns the spec itself, so its type name is that of its payload.
  EXPECT_EQ(r.find_action("remove")->type_name(), "u");
  EXPECT_EQ(r.find_action("rename"), nullptr);
}

}  // namespace
}  // namespace vorn_actions
