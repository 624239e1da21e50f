#include "access_bridge.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QElapsedTimer>

#include "qt_app.h"
#include "test_root.h"
#include "window.h"

namespace vorn_ui {
namespace {

using testing::TestRoot;

QAccessibleInterface* find_by_id(QAccessibleInterface* node, const QString& id) {
  if (!node) return nullptr;
  if (node->text(QAccessible::UserText) == id) return node;
  for (int i = 0; i < node->childCount(); ++i)
    if (auto* hit = find_by_id(node->child(i), id)) return hit;
  return nullptr;
}

struct Bridge : ::testing::Test {
  TestRoot* root = nullptr;
  std::unique_ptr<Window> window;
  void SetUp() override {
    testing::app();
    install_access_factory();
    auto r = std::make_unique<TestRoot>();
    root = r.get();
    window = std::make_unique<Window>(std::move(r), FontTextRenderer::create().value_or(nullptr),
                                      Theme::default_theme(), 1.0);
    window->resize(200, 100);
    window->show();
    QCoreApplication::processEvents();
  }
  QAccessibleInterface* top() { return QAccessible::queryAccessibleInterface(window.get()); }
};

TEST_F(Bridge, TheWindowExposesTheRootTreeWithRolesTextsAndStates) {
  QAccessibleInterface* w = top();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->role(), QAccessible::Window);
  EXPECT_EQ(w->text(QAccessible::Name), "Test window");
  EXPECT_EQ(w->text(QAccessible::Description), "for tests");
  ASSERT_EQ(w->childCount(), 2);

  QAccessibleInterface* go = find_by_id(w, "t.go");
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->role(), QAccessible::Button);
  EXPECT_EQ(go->text(QAccessible::Name), "Go");
  EXPECT_TRUE(go->state().focusable);
  EXPECT_EQ(go->parent()->role(), QAccessible::Grouping);
  EXPECT_EQ(go->parent()->parent(), w);
  EXPECT_EQ(go->parent()->indexOfChild(go), 0);
  EXPECT_EQ(go->rect().size(), QSize(20, 20));

  QAccessibleInterface* name = find_by_id(w, "t.name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->role(), QAccessible::EditableText);
  EXPECT_EQ(name->text(QAccessible::Value), "abc");
  QAccessibleInterface* pw = find_by_id(w, "t.pw");
  ASSERT_NE(pw, nullptr);
  EXPECT_TRUE(pw->state().passwordEdit);
  EXPECT_EQ(pw->text(QAccessible::Value), "") << "a password never reaches the bus";
  EXPECT_EQ(window->access().find("t.go"), go) << "interfaces are stable per element";
}

TEST_F(Bridge, ScreenReaderActionsBecomeSemanticActionsOnTheIdentifier) {
  QAccessibleInterface* go = find_by_id(top(), "t.go");
  ASSERT_NE(go, nullptr);
  auto* actions = go->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  actions->doAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(root->actions.size(), 1u);
  EXPECT_EQ(root->actions[0].first, "t.go");
  EXPECT_EQ(root->actions[0].second.kind, ActionKind::Activate);

  QAccessibleInterface* split = find_by_id(top(), "t.split");
  ASSERT_NE(split, nullptr);
  split->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  split->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
  EXPECT_EQ(root->actions[1].second.kind, ActionKind::Increment);
  EXPECT_EQ(root->actions[2].second.kind, ActionKind::ShowContextMenu);

  QAccessibleInterface* name = find_by_id(top(), "t.name");
  name->setText(QAccessible::Value, "Zoë");
  EXPECT_EQ(root->actions.back().second.kind, ActionKind::SetValue);
  EXPECT_EQ(root->actions.back().second.text, "Zoë");
  QCoreApplication::processEvents();  // the action's frame refreshes the tree
  EXPECT_EQ(name->text(QAccessible::Value), "Zoë");
}

TEST_F(Bridge, ElementsThatDisappearBecomeInvalidAndComeBackWithTheirIdentifier) {
  QAccessibleInterface* go = window->access().find("t.go");
  ASSERT_NE(go, nullptr);
  EXPECT_TRUE(go->isValid());
  root->show_button = false;
  window->schedule_frame();
  window->access().invalidate();
  EXPECT_EQ(find_by_id(top(), "t.go"), nullptr);
  EXPECT_EQ(window->access().find("t.go"), nullptr);
  root->show_button = true;
  window->access().invalidate();
  EXPECT_NE(find_by_id(top(), "t.go"), nullptr);
}

// What reaches an assistive technology: focus moves and value changes of the focused element.
std::vector<std::pair<QAccessible::Event, QString>>* g_events = nullptr;
void record_event(QAccessibleEvent* e) {
  if (!g_events) return;
  QAccessibleInterface* iface = e->accessibleInterface();
  g_events->emplace_back(e->type(), iface ? iface->text(QAccessible::UserText) : QString());
}

TEST_F(Bridge, FocusMovesAndValueChangesAreAnnouncedWhileAnAssistiveToolListens) {
  std::vector<std::pair<QAccessible::Event, QString>> events;
  g_events = &events;
  window->access().set_announcer(record_event);
  auto frame = [&] {
    window->schedule_frame();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  };
  root->name_focused = true;
  frame();
  root->name_value = "abcd";
  frame();
  frame();  // nothing new: nothing announced
  window->access().set_announcer(nullptr);
  g_events = nullptr;
  std::vector<std::pair<QAccessible::Event, QString>> mine;
  for (const auto& e : events)
    if (e.second == "t.name") mine.push_back(e);
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0].first, QAccessible::Focus);
  EXPECT_EQ(mine[1].first, QAccessible::ValueChanged);
}

}  // namespace
}  // namespace vorn_ui
