/*
 * Tests the bridge that exposes a Window's widget tree to Qt's QAccessible layer. TestRoot's
 * fields (show_button, name_value, name_selection, the focus flags, go_label, pw_value) decide
 * what the tree holds, and its `actions` vector records each semantic action the bridge sends
 * back. The Bridge fixture installs the access factory and then shows a 200x100 window, so
 * queryAccessibleInterface on that window returns the bridge's top interface. Tests read roles,
 * texts, states and text offsets, drive actions and compare what the root recorded. Announcements
 * adds an announcer hook and compares the events each element produced across frames.
 */
#include "access_bridge.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <functional>

#include "qt_app.h"
#include "test_root.h"
#include "window.h"

namespace vorn_ui {
namespace {

using testing::TestRoot;

// Depth-first, pre-order search that matches an element's UserText, which these tests use as its
// identifier. It returns the first match, or nullptr when `node` is null or nothing matches.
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
  // The app must exist before any widget, and the factory is installed before the window is
  // created. processEvents lets the show and the first frame run before a test queries anything.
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
  // At zoom 1.0 logical pixels equal widget pixels, so the button's 20x20 logical size comes
  // through unchanged.
  EXPECT_EQ(go->rect().size(), QSize(20, 20));

  QAccessibleInterface* name = find_by_id(w, "t.name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->role(), QAccessible::EditableText);
  EXPECT_EQ(name->text(QAccessible::Value), "abc");
  QAccessibleInterface* pw = find_by_id(w, "t.pw");
  ASSERT_NE(pw, nullptr);
  EXPECT_TRUE(pw->state().passwordEdit);
  EXPECT_EQ(pw->text(QAccessible::Value), "") << "a password never reaches the bus";
  // The tree walk and find() return the same pointer, so each identifier maps to one cached
  // interface.
  EXPECT_EQ(window->access().find("t.go"), go) << "interfaces are stable per element";
}

TEST_F(Bridge, ScreenReaderActionsBecomeSemanticActionsOnTheIdentifier) {
  QAccessibleInterface* go = find_by_id(top(), "t.go");
  ASSERT_NE(go, nullptr);
  auto* actions = go->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
  // The press action reaches the root as an Activate action on "t.go". The next two actions append
  // at indexes 1 and 2.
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
  // Value only changes after the frame scheduled by the SetValue action has run.
  QCoreApplication::processEvents();  // the action's frame refreshes the tree
  EXPECT_EQ(name->text(QAccessible::Value), "Zoë");
}

TEST_F(Bridge, ElementsThatDisappearBecomeInvalidAndComeBackWithTheirIdentifier) {
  QAccessibleInterface* go = window->access().find("t.go");
  ASSERT_NE(go, nullptr);
  EXPECT_TRUE(go->isValid());
  // Hiding the button and then invalidating the cache makes both lookups fail. Showing it again
  // and invalidating brings it back under the same identifier.
  root->show_button = false;
  window->schedule_frame();
  window->access().invalidate();
  EXPECT_EQ(find_by_id(top(), "t.go"), nullptr);
  EXPECT_EQ(window->access().find("t.go"), nullptr);
  root->show_button = true;
  window->access().invalidate();
  EXPECT_NE(find_by_id(top(), "t.go"), nullptr);
}

TEST_F(Bridge, TextInputsAnswerTheTextInterfaceInCharactersNotBytes) {
  root->name_value = "Zoë Smith";
  // "Zoë" is 4 bytes in UTF-8 (ë takes 2) but 3 characters. The bridge therefore reports selection
  // (0,3) and the caret at 0, the anchor-4, caret-0 selection taken backwards.
  root->name_selection = {4, 0};  // "Zoë" selected backwards: 4 bytes, 3 characters
  window->access().invalidate();
  QAccessibleInterface* name = find_by_id(top(), "t.name");
  ASSERT_NE(name, nullptr);
  QAccessibleTextInterface* text = name->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(name->state().selectableText);
  EXPECT_EQ(text->characterCount(), 9);
  EXPECT_EQ(text->text(0, -1), "Zoë Smith");
  // Offsets count characters, so 4..9 covers "Smith", and the word at offset 5 spans 4..9.
  EXPECT_EQ(text->text(4, 9), "Smith");
  EXPECT_EQ(text->cursorPosition(), 0);
  ASSERT_EQ(text->selectionCount(), 1);
  int start = -1, end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(std::pair(start, end), std::pair(0, 3));
  EXPECT_EQ(text->textAtOffset(5, QAccessible::WordBoundary, &start, &end), "Smith");
  EXPECT_EQ(std::pair(start, end), std::pair(4, 9));

  // Moving the caret and selecting come back as the widget's selection, in bytes.
  text->setCursorPosition(3);
  EXPECT_EQ(root->actions.back().second.kind, ActionKind::SetSelection);
  EXPECT_EQ(root->name_selection, (AccessTextSelection{4, 4}));
  text->setSelection(0, 4, 9);
  EXPECT_EQ(root->name_selection, (AccessTextSelection{5, 10}));
  QCoreApplication::processEvents();
  EXPECT_EQ(text->selectionCount(), 1);
  // Removing the selection collapses it onto its end at byte 10.
  text->removeSelection(0);
  EXPECT_EQ(root->name_selection, (AccessTextSelection{10, 10}));
}

TEST_F(Bridge, EditsFromAScreenReaderReplaceTheValueAndPlaceTheCaretAfterThem) {
  QAccessibleInterface* name = find_by_id(top(), "t.name");
  ASSERT_NE(name, nullptr);
  QAccessibleEditableTextInterface* edit = name->editableTextInterface();
  ASSERT_NE(edit, nullptr);
  struct Case {
    std::function<void()> act;
    std::string value;
    size_t caret;
  };
  // The cases run in order on the shared value, starting from "abc". Inserting "ë" at 1 gives
  // "aëbc" with the caret at byte 1+2=3. Deleting character 0 gives "ëbc" with the caret at 0.
  // Replacing characters 1..99 replaces "bc" even though 99 is past the end, giving "ë-é-" with
  // the caret at 2+4=6.
  const Case cases[] = {
      {[&] { edit->insertText(1, "ë"); }, "aëbc", 3},
      {[&] { edit->deleteText(0, 1); }, "ëbc", 0},
      {[&] { edit->replaceText(1, 99, "-é-"); }, "ë-é-", 6},
  };
  for (const Case& c : cases) {
    c.act();
    QCoreApplication::processEvents();
    EXPECT_EQ(root->name_value, c.value);
    EXPECT_EQ(root->name_selection, (AccessTextSelection{c.caret, c.caret})) << c.value;
  }
}

TEST_F(Bridge, APasswordAnswersTheTextInterfaceWithNothing) {
  QAccessibleInterface* pw = find_by_id(top(), "t.pw");
  ASSERT_NE(pw, nullptr);
  QAccessibleTextInterface* text = pw->textInterface();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->characterCount(), 0);
  EXPECT_EQ(text->text(0, -1), "");
  EXPECT_EQ(text->selectionCount(), 0);
  EXPECT_EQ(pw->editableTextInterface(), nullptr);
  // Moving the caret in a password sends no action at all.
  text->setCursorPosition(2);
  EXPECT_TRUE(root->actions.empty()) << "the caret's place would tell the length";
}

// What reaches an assistive technology, as (event, element identifier).
std::vector<std::pair<QAccessible::Event, QString>>* g_events = nullptr;
// Stores the event type and the element's identifier, or an empty string when the event has no
// interface. Nothing is recorded unless a fixture has set g_events.
void record_event(QAccessibleEvent* e) {
  if (!g_events) return;
  QAccessibleInterface* iface = e->accessibleInterface();
  g_events->emplace_back(e->type(), iface ? iface->text(QAccessible::UserText) : QString());
}

struct Announcements : Bridge {
  std::vector<std::pair<QAccessible::Event, QString>> events;
  // One frame runs before clearing, so events from start-up are not counted.
  void SetUp() override {
    Bridge::SetUp();
    g_events = &events;
    window->access().set_announcer(record_event);
    frame();
    events.clear();
  }
  // The announcer is removed before `events`, which g_events points into, is destroyed.
  void TearDown() override {
    window->access().set_announcer(nullptr);
    g_events = nullptr;
  }
  // Schedules a frame, then pumps the event loop for about 60 ms in 5 ms slices so the frame and
  // its announcements have run.
  void frame() {
    window->schedule_frame();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  // Keeps only the events of one identifier, in the order they arrived.
  std::vector<QAccessible::Event> of(const QString& id) {
    std::vector<QAccessible::Event> out;
    for (const auto& e : events)
      if (e.second == id) out.push_back(e.first);
    return out;
  }
};

// Expected trace: focus gives Focus. Typing "d" gives TextInserted then TextCaretMoved. An
// unchanged frame gives nothing. Widening the selection gives SelectionChanged and CaretMoved.
// "abcd" to "aXd" gives TextUpdated, a collapsed selection and a caret move. "aXd" to "ad" gives
// TextRemoved and a caret move.
TEST_F(Announcements, FocusTypingAndCaretMovesOfTheFocusedInput) {
  using E = QAccessible::Event;
  root->name_focused = true;
  frame();
  root->name_value = "abcd";  // typed "d"
  root->name_selection = {4, 4};
  frame();
  frame();  // nothing new: nothing announced
  root->name_selection = {4, 1};
  frame();
  root->name_value = "aXd";  // "bc" typed over
  root->name_selection = {2, 2};
  frame();
  root->name_value = "ad";
  root->name_selection = {1, 1};
  frame();
  EXPECT_EQ(of("t.name"),
            (std::vector<E>{E::Focus, E::TextInserted, E::TextCaretMoved, E::TextSelectionChanged,
                            E::TextCaretMoved, E::TextUpdated, E::TextSelectionChanged,
                            E::TextCaretMoved, E::TextRemoved, E::TextCaretMoved}));
}

TEST_F(Announcements, ElementsThatComeGoOrAreRenamed) {
  using E = QAccessible::Event;
  root->go_label = "Going";
  frame();
  root->show_button = false;
  frame();
  root->show_button = true;
  frame();
  // The rename gives NameChanged and the reappearance gives ObjectCreated. Hiding the button adds
  // nothing under its id; its group, which has an empty identifier, reports ObjectReorder.
  EXPECT_EQ(of("t.go"), (std::vector<E>{E::NameChanged, E::ObjectCreated}));
  ASSERT_FALSE(events.empty());
  EXPECT_NE(std::find(events.begin(), events.end(), std::pair(E::ObjectReorder, QString())),
            events.end())
      << "the button's group announced its lost child";
}

TEST_F(Announcements, APasswordIsNeverAnnouncedBeyondItsFocus) {
  root->pw_focused = true;
  frame();
  root->pw_value = "secret2";
  frame();
  // Only the focus change is announced; the value change produces nothing.
  EXPECT_EQ(of("t.pw"), (std::vector<QAccessible::Event>{QAccessible::Focus}));
}

}  // namespace
}  // namespace vorn_ui
