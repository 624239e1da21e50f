/*
 * Tests ActionHost and ActionRegistry with PutAction, an action that writes key/value pairs into
 * the document root. A successful dispatch must seal any pending edit first, apply the action as
 * exactly one change, and then report and record it. A failing or mistyped dispatch must leave
 * heads, JSON and history unchanged, log to stderr and skip the reporter. The registry test checks
 * that decoding goes by type name and that decoder errors pass through dispatch_encoded unchanged.
 */
#include "vorn_actions/host.h"

#include <gtest/gtest.h>

#include "vorn_actions/registry.h"

namespace vorn_actions {
namespace {

namespace vd = vorn_ui::doc;
using Writes = std::vector<std::pair<std::string, std::string>>;

// Puts "key" = "value" pairs into the root map; with `fail_at` it gives up after that many
// writes, as a store refusal would.
class PutAction final : public Action {
 public:
  // The default fail_at of -1 never equals the counter, which starts at 0, so every write runs.
  explicit PutAction(Writes writes, int fail_at = -1)
      : m_writes(std::move(writes)), m_fail_at(fail_at) {}
  std::string_view type_name() const override { return "test.put"; }
  ActionResult<EncodedAction> encode() const override {
    std::string payload;
    // Each pair becomes "k=v;" in order: {{"a","1"},{"b","2"}} gives "a=1;b=2;", as the first test
    // expects.
    for (const auto& [k, v] : m_writes) payload += k + "=" + v + ";";
    return EncodedAction{"test.put", payload};
  }
  ActionResult<void> apply(vd::Document& doc) const override {
    int n = 0;
    for (const auto& [k, v] : m_writes) {
      // The comparison happens before the increment, so fail_at 2 refuses the third write. With a,
      // b, c, the pairs a and b are put and c fails; the failure test still expects the document
      // unchanged.
      if (n++ == m_fail_at) return action_error("document", "store refused " + k);
      if (!doc.put(vd::ROOT, k, v)) return action_error("document", "put failed");
    }
    return {};
  }

 private:
  Writes m_writes;
  int m_fail_at;
};

// The actor is left empty; the first test expects the record's actor to be the hex of the
// document's actor.
ActionContext context() { return {"dev.test.Tool", "Tool", "Put things", std::nullopt}; }

TEST(ActionHost, AppliesAsOneChangeAndReportsWhoDidIt) {
  vd::Document doc;
  // This put is left uncommitted before the host exists, so dispatch must seal it as its own
  // change before applying the action.
  ASSERT_TRUE(doc.put(vd::ROOT, "typed", std::string("pending edit")));
  ActionHost host(doc);
  std::vector<DispatchRecord> reported;
  host.set_reporter([&](const DispatchRecord& r) { reported.push_back(r); });

  auto record =
      host.dispatch_with_context("test.put", PutAction(Writes{{"a", "1"}, {"b", "2"}}), context());
  ASSERT_TRUE(record) << record.error().message;
  EXPECT_EQ(record->action, (EncodedAction{"test.put", "a=1;b=2;"}));
  EXPECT_EQ(record->context.source_id, "dev.test.Tool");
  EXPECT_EQ(record->context.source_name, "Tool");
  EXPECT_EQ(record->context.description, "Put things");
  EXPECT_EQ(record->context.actor, vd::to_hex(doc.actor()));
  EXPECT_EQ(record->heads_after, doc.heads());
  EXPECT_NE(record->heads_before, record->heads_after);
  // The pending edit was sealed on its own, the action is exactly one change after it.
  EXPECT_EQ(doc.change_count(), 2u);
  ASSERT_EQ(record->heads_before.size(), 1u);
  const vd::Change* last = doc.change(record->heads_after.front());
  ASSERT_NE(last, nullptr);
  // The action's change depends exactly on heads_before, so no other change sits between the
  // snapshot and the apply.
  EXPECT_EQ(last->deps, record->heads_before);
  EXPECT_FALSE(doc.has_uncommitted());
  EXPECT_EQ(*vd::as_string(doc.get(vd::ROOT, "b")), "2");
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(host.history().size(), 1u);
}

TEST(ActionHost, FailureChangesNothingAndIsLogged) {
  vd::Document doc;
  ASSERT_TRUE(doc.put(vd::ROOT, "kept", std::string("x")));
  // The baseline is committed so that heads and JSON compared later hold no pending edit.
  doc.commit();
  const auto heads = doc.heads();
  const auto json = vd::to_json(doc);
  ActionHost host(doc);
  int reports = 0;
  host.set_reporter([&](const DispatchRecord&) { ++reports; });

  testing::internal::CaptureStderr();
  auto record = host.dispatch_with_context(
      "test.put", PutAction(Writes{{"a", "1"}, {"b", "2"}, {"c", "3"}}, 2), context());
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().message, "store refused c");
  EXPECT_NE(log.find("action dispatch failed"), std::string::npos);
  EXPECT_NE(log.find("store refused c"), std::string::npos);
  EXPECT_EQ(doc.heads(), heads);
  EXPECT_FALSE(doc.has_uncommitted());
  EXPECT_EQ(vd::to_json(doc), json);
  EXPECT_EQ(reports, 0);
  EXPECT_TRUE(host.history().empty());

  testing::internal::CaptureStderr();
  auto mistyped =
      host.dispatch_with_context("other.type", PutAction(Writes{{"a", "1"}}), context());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("action dispatch failed"),
            std::string::npos);
  ASSERT_FALSE(mistyped);
  EXPECT_EQ(mistyped.error().code, "wrong_action_type");
  EXPECT_EQ(doc.heads(), heads);
}

TEST(ActionRegistry, DecodesByTypeNameAndPassesDecoderErrorsOn) {
  ActionRegistry registry;
  registry.register_decoder(
      "test.put", [](std::string_view payload) -> ActionResult<std::unique_ptr<Action>> {
        // The payload is split at its first '='; "nonsense" has none and yields decode_failed.
        const auto eq = payload.find('=');
        if (eq == std::string_view::npos) {
          return action_error("decode_failed", "expected key=value at column 1");
        }
        return std::make_unique<PutAction>(
            Writes{{std::string(payload.substr(0, eq)), std::string(payload.substr(eq + 1))}});
      });
  EXPECT_TRUE(registry.contains("test.put"));
  EXPECT_EQ(registry.type_names(), std::vector<std::string>{"test.put"});

  auto unknown = registry.decode({"test.other", "a=1"});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, "unknown_action_type");
  auto bad = registry.decode({"test.put", "nonsense"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "expected key=value at column 1");

  vd::Document doc;
  ActionHost host(doc);
  // The encoded action is decoded through the registry and then dispatched, so "k=v" ends as k =
  // "v" in the root.
  auto record = host.dispatch_encoded(registry, {"test.put", "k=v"}, context());
  ASSERT_TRUE(record);
  EXPECT_EQ(*vd::as_string(doc.get(vd::ROOT, "k")), "v");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(host.dispatch_encoded(registry, {"test.put", "nonsense"}, context()));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("action dispatch failed"),
            std::string::npos);
}

}  // namespace
}  // namespace vorn_actions
