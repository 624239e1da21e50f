#pragma once
// Shared by the tests of the modal cards (the new-connection form, the password prompt): the
// events they take, and a fixture that sends events to a card, draws it on the recording scene
// and performs semantic actions on it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "views/view_harness.h"
#include "vorn_ui/access.h"
#include "vorn_ui/event.h"

namespace db_client::testing {

inline vorn_ui::KeyPress key(vorn_ui::Key k, vorn_ui::Modifiers m = {}) {
  vorn_ui::KeyPress p;
  p.key = k;
  p.modifiers = m;
  return p;
}

inline vorn_ui::KeyPress typed(std::string text) {
  vorn_ui::KeyPress p;
  p.key = vorn_ui::Key::Character;
  p.character = text;
  p.text = std::move(text);
  return p;
}

inline vorn_ui::PointerPress press(vorn_ui::Point p) {
  vorn_ui::PointerPress e;
  e.pos = p;
  return e;
}

// `Card` has handle_event, draw and semantic_action; the derived fixture owns it.
template <class Card>
struct ModalFixture : ::testing::Test {
  ViewHarness h;
  bool every_event_consumed = false;  // the card takes every event sent to it

  virtual Card& card() = 0;

  auto send(const vorn_ui::Event& e, bool* consumed = nullptr) {
    auto ctx = h.event();
    auto out = card().handle_event(ctx, e);
    if (consumed) *consumed = ctx.consumed;
    if (every_event_consumed) {
      EXPECT_TRUE(ctx.consumed);
    }
    return out;
  }
  void type(std::string_view text) {
    for (char c : text) send(typed(std::string(1, c)));
  }
  void draw() {
    h.scene.clear();
    auto ctx = h.draw();
    card().draw(ctx, h.window);
  }
  auto act(std::string_view id, vorn_ui::ActionKind kind = vorn_ui::ActionKind::Activate,
           std::string text = {}) {
    return card().semantic_action(id, vorn_ui::SemanticAction{kind, std::move(text)});
  }
};

}  // namespace db_client::testing
