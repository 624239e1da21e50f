// The password prompt: keys, presses, semantic actions, what it draws and what it tells
// assistive technology. The secret never shows in the drawing or the tree.
#include "views/password_prompt.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "views/modal_fixture.h"

namespace db_client {
namespace {

using vorn_ui::ActionKind;
using vorn_ui::Key;
using vorn_ui::Rect;

using testing::key;
using testing::press;
using testing::typed;

struct PromptFixture : testing::ModalFixture<PasswordPrompt> {
  PasswordPrompt prompt;
  PasswordPrompt& card() override { return prompt; }
  ConnectionProfile profile = [] {
    auto p = new_profile("Orders", EngineKind::PostgreSQL);
    p.host = "db.example";
    p.database = "orders";
    return p;
  }();

  void SetUp() override {
    every_event_consumed = true;
    prompt.ask(profile, "");
  }
};

// Enter yields an answer carrying the profile's id and the typed text and closes the card. Escape
// yields no answer. Each later ask() starts from an empty, masked, copy-blocked field.
TEST_F(PromptFixture, EnterAnswersWithTheTypedPasswordAndEscapeWithNothing) {
  type("s3cret");
  // send() returns the optional answer, so an empty result means the key closed or kept the card
  // without answering.
  auto answer = send(key(Key::Enter));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->connection_id, profile.id);
  EXPECT_EQ(answer->password, "s3cret");
  EXPECT_FALSE(prompt.open);
  EXPECT_TRUE(prompt.input().text().empty()) << "the secret leaves with the card";

  // The card was closed by Enter, so it is asked again before any further typing can reach it.
  prompt.ask(profile, "");
  type("abc");
  EXPECT_FALSE(send(key(Key::Escape)));
  EXPECT_FALSE(prompt.open);
  prompt.ask(profile, "");
  EXPECT_TRUE(prompt.input().text().empty()) << "a new question starts empty";
  EXPECT_TRUE(prompt.input().masked());
  EXPECT_TRUE(prompt.input().copy_blocked());
}

TEST_F(PromptFixture, ButtonsAnswerAndPressesBesideTheCardKeepItOpen) {
  draw();
  type("pw");
  // The point {2, 2} lies beside the centred card: the press is swallowed without an answer, and
  // the card stays open.
  EXPECT_FALSE(send(press({2, 2})));
  EXPECT_TRUE(prompt.open);
  auto answer = send(press(prompt.connect_button.center()));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->password, "pw");

  prompt.ask(profile, "");
  // The button and card rectangles are set by draw(), so right after ask() no press can match
  // them.
  EXPECT_FALSE(send(press({2, 2}))) << "nothing drawn yet: no rectangle takes a press";
  draw();
  // Cancel answers with nothing, just like Escape, and still closes the card.
  EXPECT_FALSE(send(press(prompt.cancel_button.center())));
  EXPECT_FALSE(prompt.open);
}

TEST_F(PromptFixture, SemanticActionsUnderItsOwnIdentifiers) {
  struct Case {
    std::string_view id;
    ActionKind kind;
    bool handled;
  };
  // Only the field's own Focus and Activate succeed. Toggle on the field, Focus on the cancel
  // button, an unknown id under the prompt's prefix and another modal's id are all refused.
  for (const Case& c : {Case{"db.password.field", ActionKind::Focus, true},
                        Case{"db.password.field", ActionKind::Activate, true},
                        Case{"db.password.field", ActionKind::Toggle, false},
                        Case{"db.password.cancel", ActionKind::Focus, false},
                        Case{"db.password.nothing", ActionKind::Activate, false},
                        Case{"db.modal.save", ActionKind::Activate, false}})
    EXPECT_EQ(act(c.id, c.kind).handled, c.handled) << c.id;
  // SetValue writes "typed" into the field, so the Connect action that follows answers with that
  // text rather than with keystrokes.
  EXPECT_TRUE(act("db.password.field", ActionKind::SetValue, "typed").handled);
  auto connect = act("db.password.connect");
  ASSERT_TRUE(connect.handled);
  ASSERT_TRUE(connect.outcome);
  EXPECT_EQ(connect.outcome->password, "typed");

  // Connect closed the card, so it must be asked again before Cancel can act on it.
  prompt.ask(profile, "");
  auto cancel = act("db.password.cancel");
  EXPECT_TRUE(cancel.handled);
  EXPECT_FALSE(cancel.outcome);
  EXPECT_FALSE(prompt.open);
  // The predicate accepts the prompt's own field id but not an id that merely contains "password".
  EXPECT_TRUE(is_password_element("db.password.field"));
  EXPECT_FALSE(is_password_element("db.modal.field:password"));
}

TEST_F(PromptFixture, DrawsACentredCardWithTitleFieldAndButtonsAndNeverTheSecret) {
  type("hunter2");
  draw();
  EXPECT_TRUE(h.scene.find_text("Password for Orders"));
  EXPECT_TRUE(h.scene.find_text("Connect"));
  EXPECT_TRUE(h.scene.find_text("Cancel"));
  // Every recorded text is searched, not just the field, so the secret must appear in no label or
  // wrapped line either.
  for (const auto& t : h.scene.texts()) EXPECT_EQ(t.find("hunter2"), std::string::npos) << t;
  const Rect& c = prompt.card;
  // The margins on opposite sides differ by at most half a pixel, which holds the card centred on
  // both axes in the window.
  EXPECT_NEAR(c.x0 - h.window.x0, h.window.x1 - c.x1, 0.5);
  EXPECT_NEAR(c.y0 - h.window.y0, h.window.y1 - c.y1, 0.5);
  for (const Rect* r : {&prompt.field_box, &prompt.cancel_button, &prompt.connect_button}) {
    // Each control sits at least 24 px in from the card's sides and 16 px above its bottom.
    EXPECT_GE(r->x0, c.x0 + 24);
    EXPECT_LE(r->x1, c.x1 - 24);
    EXPECT_LE(r->y1, c.y1 - 16);
  }
  // The cancel button sits left of connect, and both sit below the field.
  EXPECT_LE(prompt.cancel_button.x1, prompt.connect_button.x0);
  EXPECT_LE(prompt.field_box.y1, prompt.cancel_button.y0);

  // A narrow window keeps the card inside it.
  h.window = {0, 0, 360, 600};
  // A long server message together with a 360 px window forces the card to shrink and the message
  // to break into several drawn lines.
  prompt.ask(profile, "password authentication failed for user \"x\"");
  draw();
  EXPECT_GE(prompt.card.x0, 0);
  EXPECT_LE(prompt.card.x1, 360);
  EXPECT_GE(prompt.cancel_button.x0, prompt.card.x0);
  // The server's text wraps inside the card.
  auto texts = h.scene.texts();
  // One drawn line carries the message's start and one its quoted end, so wrapping drops neither
  // end.
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    return t.starts_with("password authentication");
  }));
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                          [](const std::string& t) { return t.ends_with("\"x\""); }));
}

TEST_F(PromptFixture, AccessibilityIsItsOwnDialog) {
  type("hunter2");
  draw();
  // The tree is read after draw(), with the field focused by typing. Its three children follow the
  // order field, cancel, connect.
  vorn_ui::AccessNode tree = prompt.accessibility();
  EXPECT_EQ(tree.role, vorn_ui::AccessRole::Dialog);
  EXPECT_EQ(tree.label, "Password for Orders");
  EXPECT_EQ(tree.identifier, "db.password");
  ASSERT_EQ(tree.children.size(), 3u);
  EXPECT_EQ(tree.children[0].role, vorn_ui::AccessRole::PasswordInput);
  EXPECT_EQ(tree.children[0].identifier, "db.password.field");
  EXPECT_TRUE(tree.children[0].focused);
  EXPECT_TRUE(tree.children[0].value.empty()) << "the secret never reaches the tree";
  EXPECT_EQ(tree.children[1].identifier, "db.password.cancel");
  EXPECT_EQ(tree.children[2].identifier, "db.password.connect");
  EXPECT_EQ(tree.children[2].label, "Connect");

  // The tree is read without a new draw. A non-empty message adds a Status child at index 1,
  // pushing cancel and connect to 2 and 3.
  prompt.ask(profile, "password authentication failed");
  tree = prompt.accessibility();
  ASSERT_EQ(tree.children.size(), 4u);
  EXPECT_EQ(tree.children[1].role, vorn_ui::AccessRole::Status);
  EXPECT_EQ(tree.children[1].label, "password authentication failed");
}

}  // namespace
}  // namespace db_client
