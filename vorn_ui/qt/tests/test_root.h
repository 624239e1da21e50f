/*
 * Widget stub whose public fields are both knobs a test sets and records it reads. draw counts
 * frames and paints one rectangle in `fill`, handle_event logs every event and consumes pointer
 * presses, and needs_frame simply follows `animate`. accessibility() rebuilds its tree from the
 * fields on every call, so a changed field shows up in the next tree. perform_semantic_action logs
 * every action and keeps the name field's value and selection in step with SetValue and
 * SetSelection.
 */
#pragma once
// A small root widget for window-level tests: records what reaches it and exposes a fixed
// accessibility tree.
#include <string>
#include <vector>

#include "vorn_ui/widget.h"

namespace vorn_ui::testing {

class TestRoot : public Widget {
 public:
  std::vector<Event> events;
  std::vector<std::pair<std::string, SemanticAction>> actions;
  int frames = 0;
  bool animate = false;
  bool show_button = true;
  std::string name_value = "abc";
  // Caret after the third character, the end of the default value.
  AccessTextSelection name_selection{3, 3};
  std::string go_label = "Go";
  std::string pw_value = "secret";
  bool pw_focused = false;
  bool name_focused = false;
  Color fill = Color::rgb(10, 200, 30);

  Size measure(UiContext&, Size available) override { return available; }
  void draw(DrawContext& ctx) override {
    ++frames;
    ctx.scene.fill_rect({10, 10, 30, 30}, fill);
  }
  void handle_event(EventContext& ctx, const Event& e) override {
    events.push_back(e);
    if (std::holds_alternative<PointerPress>(e)) ctx.consume();
  }
  bool needs_frame(Instant) const override { return animate; }
  std::optional<AccessNode> accessibility() const override {
    std::vector<AccessNode> kids;
    if (show_button) {
      AccessNode go =
          AccessNode(AccessRole::Button, go_label).with_id("t.go").with_bounds({10, 10, 30, 30});
      go.focusable = true;
      kids.push_back(std::move(go));
    }
    AccessNode name =
        AccessNode(AccessRole::TextInput, "Name").with_id("t.name").with_value(name_value);
    name.focused = name_focused;
    name.text_selection = name_selection;
    kids.push_back(std::move(name));
    AccessNode pw =
        AccessNode(AccessRole::PasswordInput, "Password").with_id("t.pw").with_value(pw_value);
    pw.focused = pw_focused;
    // The password caret always sits at the end of its value, whatever was set.
    pw.text_selection = AccessTextSelection{pw_value.size(), pw_value.size()};
    kids.push_back(std::move(pw));
    AccessNode group = AccessNode(AccessRole::Group, "Form").with_children(std::move(kids));
    AccessNode split = AccessNode(AccessRole::Splitter, "Height").with_id("t.split");
    return AccessNode(AccessRole::Window, "Test window")
        .with_description("for tests")
        .with_bounds({0, 0, 200, 100})
        .with_children({std::move(group), std::move(split)});
  }
  bool perform_semantic_action(std::string_view id, const SemanticAction& a, UiContext&) override {
    actions.emplace_back(std::string(id), a);
    if (id == "t.name" && a.kind == ActionKind::SetValue) {
      name_value = a.text;
      // A new value collapses the selection to a caret after it, e.g. "hello" gives {5, 5}.
      name_selection = {a.text.size(), a.text.size()};
    }
    if (id == "t.name" && a.kind == ActionKind::SetSelection) name_selection = a.selection;
    // Ids of this tree count as handled and any other id returns false; either way the action was
    // logged above.
    return id.starts_with("t.");
  }
};

}  // namespace vorn_ui::testing
