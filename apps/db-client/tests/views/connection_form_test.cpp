// The new-connection form: its state machine, the events it takes, its semantic actions, its
// drawing on the recording scene and its accessibility tree.
#include "views/connection_form.h"

#include <gtest/gtest.h>

#include "views/modal_fixture.h"

namespace db_client {
namespace {

using vorn_ui::ActionKind;
using vorn_ui::Key;
using vorn_ui::Point;
using vorn_ui::Rect;

using testing::key;
using testing::press;
using testing::typed;

// The base fixture reaches the form under test through card(); the send, act, draw and h helpers
// used below come from that base.
struct FormFixture : testing::ModalFixture<ConnectionForm> {
  ConnectionForm form;
  ConnectionForm& card() override { return form; }

  // Looks the field up in field_hits, which only drawing fills, so call draw() after any change
  // that moves or hides fields; a missing field records a non-fatal failure and yields a default
  // point so the test goes on.
  Point centre_of(FormField f) const {
    for (const auto& [field, rect] : form.field_hits)
      if (field == f) return rect.center();
    ADD_FAILURE() << "field not drawn";
    return {};
  }
};

// The accepted form is at most one leading plus and then decimal digits only, with leading zeros
// allowed ("0003306" gives 3306) and a value no higher than 65535; blanks on either side, a minus
// sign, a doubled plus, an empty or sign-only string and values past 64 bits all give nullopt.
TEST(PortParser, OptionalPlusThenDigitsUpTo65535) {
  const std::pair<std::string_view, std::optional<uint16_t>> cases[] = {
      {"+5432", 5432},   {"5432", 5432},
      {"0", 0},          {"65535", 65535},
      {"0003306", 3306}, {"65536", {}},
      {"-1", {}},        {" 5432", {}},
      {"5432 ", {}},     {"54a", {}},
      {"", {}},          {"+", {}},
      {"++1", {}},       {"99999999999999999999", {}}};
  // Streaming the input text labels each failure with the case that broke.
  for (auto [text, port] : cases) EXPECT_EQ(parse_port(text), port) << text;
}

// A fresh form is closed, unfocused, set to PostgreSQL and pre-filled with localhost:5432; the
// field specs carry both the accessible label and the element name.
TEST(FormFields, IdentifiersLabelsAndTheMaskedPassword) {
  ConnectionForm form;
  EXPECT_FALSE(form.open);
  EXPECT_EQ(form.engine, EngineKind::PostgreSQL);
  EXPECT_FALSE(form.focused);
  EXPECT_EQ(form.input(FormField::Host).text(), "localhost");
  EXPECT_EQ(form.input(FormField::Port).text(), "5432");
  EXPECT_EQ(form.input(FormField::FilePath).id(), "db_connection_file_path");
  EXPECT_EQ(form_field_spec(FormField::Name).access_label, "Connection name");
  EXPECT_EQ(form_field_spec(FormField::FilePath).element_name, "file-path");
  // Each field index below kFormFieldCount is checked, so masking and copy blocking hold for the
  // password and for no other field.
  for (size_t i = 0; i < kFormFieldCount; ++i) {
    auto f = static_cast<FormField>(i);
    bool secret = f == FormField::Password;
    EXPECT_EQ(form.input(f).masked(), secret);
    EXPECT_EQ(form.input(f).copy_blocked(), secret);
  }
  form.input(FormField::Password).set_text("hunter2");
  // The display text shows one bullet per character: "hunter2" has 7, so 7 bullets while text()
  // keeps the real value.
  EXPECT_EQ(form.input(FormField::Password).display_text(), "•••••••");
}

// open_form puts focus on Name, and a plain Enter saves the untouched defaults.
TEST_F(FormFixture, EnterOnTheFreshFormYieldsTheDefaultPostgresProfile) {
  form.open_form();
  EXPECT_EQ(form.focused, FormField::Name);
  bool consumed = false;
  // Through the consumed pointer send reports whether the event was taken; its return value is the
  // saved profile, if any.
  auto out = send(key(Key::Enter), &consumed);
  EXPECT_TRUE(consumed);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->name, "New connection");
  EXPECT_EQ(out->engine, EngineKind::PostgreSQL);
  EXPECT_EQ(out->host, "localhost");
  EXPECT_EQ(out->port, 5432);
  EXPECT_TRUE(out->database.empty() && out->user.empty() && out->password.empty());
  EXPECT_FALSE(out->is_sample || out->connected);
  // Saving also closes the form and drops its focus.
  EXPECT_FALSE(form.open);
  EXPECT_FALSE(form.focused);
}

// Only the name is trimmed, including Unicode spaces such as U+2003 and tabs; a name that trims to
// nothing saves as "Untitled".
TEST_F(FormFixture, SaveTrimsTheNameAndTakesEveryText) {
  form.open_form();
  const std::pair<std::string, std::string> names[] = {
      {"", "Untitled"}, {"   ", "Untitled"}, {"\u2003 prod \t", "prod"}};
  for (const auto& [typed_name, saved] : names) {
    form.input(FormField::Name).set_text(typed_name);
    EXPECT_EQ(form.save().name, saved);
  }
  form.input(FormField::Host).set_text(" db.example ");
  form.input(FormField::Port).set_text("54a");
  form.set_engine(EngineKind::MySQL);
  auto p = form.save();
  // Other texts are taken as typed, so the host keeps its spaces.
  EXPECT_EQ(p.host, " db.example ");
  EXPECT_EQ(p.port, 3306);  // unparsable: MySQL's default
  form.set_engine(EngineKind::SQLite);
  form.input(FormField::FilePath).set_text("/tmp/x.db");
  p = form.save();
  // Under SQLite the port is always 0, even with "54a" still in the field, while the host text
  // stays stored.
  EXPECT_EQ(p.port, 0);
  EXPECT_EQ(p.host, " db.example ");
  EXPECT_EQ(p.file_path, "/tmp/x.db");
  // Each save mints a new id, so two saves of the same form never share one.
  EXPECT_NE(form.save().id, p.id);
}

// A non-empty port survives an engine switch (5432 stays under MySQL); an empty one is filled with
// the new engine's default, except under SQLite, which leaves it empty.
TEST_F(FormFixture, EngineSwitchKeepsAPortAndFillsAnEmptyOne) {
  form.open_form();
  form.set_engine(EngineKind::MySQL);
  EXPECT_EQ(form.text(FormField::Port), "5432");
  form.input(FormField::Port).set_text("");
  form.set_engine(EngineKind::SQLite);
  EXPECT_EQ(form.text(FormField::Port), "");
  form.set_engine(EngineKind::MySQL);
  EXPECT_EQ(form.text(FormField::Port), "3306");
  form.input(FormField::Port).set_text("");
  form.set_engine(EngineKind::PostgreSQL);
  EXPECT_EQ(form.text(FormField::Port), "5432");
}

// SQLite hides the password field, so a focus resting there moves back to Name, and the inputs'
// own focus flags follow the form's.
TEST_F(FormFixture, ChoosingSqliteMovesFocusOffThePassword) {
  form.open_form();
  EXPECT_TRUE(act("db.modal.field:password", ActionKind::Focus).handled);
  EXPECT_EQ(form.focused, FormField::Password);
  EXPECT_TRUE(form.input(FormField::Password).focused());
  EXPECT_TRUE(act("db.modal.engine:sqlite", ActionKind::Toggle).handled);
  EXPECT_EQ(form.engine, EngineKind::SQLite);
  EXPECT_EQ(form.focused, FormField::Name);
  EXPECT_FALSE(form.input(FormField::Password).focused());
  EXPECT_TRUE(form.input(FormField::Name).focused());
}

TEST_F(FormFixture, SemanticActionsByIdentifierAndKind) {
  form.open_form();
  // SetValue stores the raw text ("+6543" with its plus) and also moves focus to that field.
  auto r = act("db.modal.field:port", ActionKind::SetValue, "+6543");
  EXPECT_TRUE(r.handled);
  EXPECT_EQ(form.text(FormField::Port), "+6543");
  EXPECT_EQ(form.focused, FormField::Port);
  // No field answers to "filepath": the file path identifier is spelled "file-path".
  EXPECT_FALSE(act("db.modal.field:filepath").handled);
  // A screen reader's caret moves reach every field but the password.
  const vorn_ui::AccessTextSelection sel{1, 3};
  EXPECT_TRUE(
      form.semantic_action("db.modal.field:port", {ActionKind::SetSelection, {}, sel}).handled);
  EXPECT_EQ(form.input(FormField::Port).selection().anchor, 1u);
  EXPECT_EQ(form.input(FormField::Port).selection().caret, 3u);
  // The password refuses caret moves, so a reader's selection cannot hint at its length.
  EXPECT_FALSE(
      form.semantic_action("db.modal.field:password", {ActionKind::SetSelection, {}, sel}).handled);
  // Each kind must suit its target: Toggle on a field, Focus on an engine chip or on cancel, and a
  // chip named "Postgres" instead of "postgres" are all refused.
  EXPECT_FALSE(act("db.modal.field:port", ActionKind::Toggle).handled);
  EXPECT_FALSE(act("db.modal.engine:Postgres").handled);
  EXPECT_FALSE(act("db.modal.engine:mysql", ActionKind::Focus).handled);
  EXPECT_FALSE(act("db.modal.cancel", ActionKind::Focus).handled);
  EXPECT_TRUE(act("db.modal.engine:mysql").handled);
  EXPECT_EQ(form.engine, EngineKind::MySQL);
  // Saving parses "+6543" to 6543 and keeps the chosen MySQL engine.
  r = act("db.modal.save");
  ASSERT_TRUE(r.handled && r.outcome);
  EXPECT_EQ(r.outcome->port, 6543);
  EXPECT_EQ(r.outcome->engine, EngineKind::MySQL);
  EXPECT_FALSE(form.open);
  // Reopening resets the engine and the port text to the defaults.
  form.open_form();
  EXPECT_EQ(form.engine, EngineKind::PostgreSQL);
  EXPECT_EQ(form.text(FormField::Port), "5432");
  // Cancel is handled yet yields no profile.
  r = act("db.modal.cancel");
  EXPECT_TRUE(r.handled);
  EXPECT_FALSE(r.outcome);
  EXPECT_FALSE(form.open);
}

// The second modifier flag, set on odd presses, does not reverse the order: all six presses move
// forward, and after Password focus wraps to Name.
TEST_F(FormFixture, TabWrapsAndEscapeCloses) {
  form.open_form();
  std::vector<FormField> seen;
  for (int i = 0; i < 6; ++i) {
    send(key(Key::Tab, vorn_ui::Modifiers{false, i % 2 == 1, false, false}));
    seen.push_back(*form.focused);
  }
  EXPECT_EQ(seen, (std::vector<FormField>{FormField::Host, FormField::Port, FormField::Database,
                                          FormField::User, FormField::Password, FormField::Name}));
  // With SQLite only Name and FilePath can take focus, so Tab goes Name, FilePath, then back to
  // Name.
  form.set_engine(EngineKind::SQLite);
  send(key(Key::Tab));
  EXPECT_EQ(form.focused, FormField::FilePath);
  send(key(Key::Tab));
  EXPECT_EQ(form.focused, FormField::Name);
  // With nothing focused, Tab lands on the first field.
  form.focus(std::nullopt);
  send(key(Key::Tab));
  EXPECT_EQ(form.focused, FormField::Name);
  // Escape closes the form with no profile, whatever the first modifier flag.
  EXPECT_FALSE(send(key(Key::Escape, vorn_ui::Modifiers{true, false, false, false})));
  EXPECT_FALSE(form.open);
}

// Typed characters append to the focused input; a key release is consumed only while some field
// holds focus.
TEST_F(FormFixture, TypingGoesToTheFocusedInput) {
  form.open_form();
  form.input(FormField::Name).set_text("");
  for (auto c : {"p", "g"}) send(typed(c));
  EXPECT_EQ(form.text(FormField::Name), "pg");
  bool consumed = false;
  send(vorn_ui::KeyRelease{}, &consumed);
  EXPECT_TRUE(consumed);
  form.focus(std::nullopt);
  send(vorn_ui::KeyRelease{}, &consumed);
  EXPECT_FALSE(consumed);
}

TEST_F(FormFixture, PressesOnChipsFieldsButtonsAndOutside) {
  form.open_form();
  form.set_engine(EngineKind::SQLite);
  draw();
  // Reopened and not drawn yet: the old card takes no presses and nothing is outside it yet.
  form.open_form();
  EXPECT_TRUE(form.chip_hits.empty() && form.card.is_empty());
  EXPECT_FALSE(send(press({1, 1})));
  EXPECT_TRUE(form.open);
  draw();
  // chip_hits[0] is the SQLite chip, so pressing it keeps SQLite chosen.
  ASSERT_EQ(form.chip_hits.size(), 3u);
  send(press(form.chip_hits[0].second.center()));
  EXPECT_EQ(form.engine, EngineKind::SQLite);
  draw();
  // The draw just before refreshes field_hits so FilePath's rectangle is current.
  send(press(centre_of(FormField::FilePath)));
  EXPECT_EQ(form.focused, FormField::FilePath);
  // The card's empty area keeps the form; outside closes without an outcome.
  bool consumed = false;
  // A press 5 px inside the card's corner is consumed without an outcome and the form stays open.
  EXPECT_FALSE(send(press({form.card.x0 + 5, form.card.y0 + 5}), &consumed));
  EXPECT_TRUE(consumed && form.open);
  // One pixel left of the card closes the form with no outcome and leaves focus where it was.
  EXPECT_FALSE(send(press({form.card.x0 - 1, form.card.y0})));
  EXPECT_FALSE(form.open);
  EXPECT_EQ(form.focused, FormField::FilePath);
  form.open_form();
  draw();
  EXPECT_FALSE(send(press(form.cancel_button.center())));
  EXPECT_FALSE(form.open);
  form.open_form();
  draw();
  // A press on Save returns the default profile, just as Enter does.
  auto out = send(press(form.save_button.center()));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->name, "New connection");
}

TEST_F(FormFixture, CardGeometryPerEngine) {
  form.open_form();
  draw();
  // The fixture's window is 1280 by 800, and the card is 460 wide with a 24 px inset, so its inner
  // width is 412.
  const double f1 = h.theme.field_spacing, f2 = h.theme.field_spacing_wide;
  // The card is centred; its height follows the password note, which wraps.
  const double pg_height = form.card.height();
  const double x0 = (1280 - 460) / 2.0, y0 = (800 - pg_height) / 2;
  EXPECT_EQ(form.card, (Rect{x0, y0, x0 + 460, y0 + pg_height}));
  // Content starts 56 below the card top; each chip is a third of 412 minus a 6 px gap and 32
  // high.
  const double t = y0 + 56;
  EXPECT_EQ(form.chip_hits[0],
            (std::pair{EngineKind::SQLite, Rect{x0 + 24, t, x0 + 24 + 412.0 / 3 - 6, t + 32}}));
  EXPECT_DOUBLE_EQ(form.chip_hits[2].second.x0, x0 + 24 + 2 * (412.0 / 3));
  ASSERT_EQ(form.field_hits.size(), 6u);
  // Name spans the full inner width, 28 high, starting 64 below t.
  EXPECT_EQ(form.field_hits[0].second, (Rect{x0 + 24, t + 64, x0 + 436, t + 92}));
  EXPECT_EQ(form.field_hits[1].first, FormField::Host);
  // Host takes 68% of the inner width and Port starts 12 px after it.
  EXPECT_DOUBLE_EQ(form.field_hits[1].second.x1, x0 + 24 + 0.68 * 412);
  EXPECT_DOUBLE_EQ(form.field_hits[2].second.x0, x0 + 24 + 0.68 * 412 + 12);
  // Rows are 56 apart from t + 48, with fields 16 below a row's top; Host/Port share row 1 and
  // Database/User row 2, so Password is on row 3.
  EXPECT_EQ(form.field_hits[5].second.y0, t + 48 + 3 * 56 + 16);
  // Both buttons run from 48 to 16 above the card bottom; Cancel is 90 wide and Save 76, 10 apart,
  // right-aligned to the 24 px inset.
  EXPECT_EQ(form.cancel_button,
            (Rect{x0 + 260, y0 + pg_height - 48, x0 + 350, y0 + pg_height - 16}));
  EXPECT_EQ(form.save_button, (Rect{x0 + 360, y0 + pg_height - 48, x0 + 436, y0 + pg_height - 16}));
  EXPECT_NE(h.scene.find_text("Port"), nullptr);
  EXPECT_EQ(h.scene.find_text("New connection")->style.px, 18);
  // Every line of the note sits inside the card, below the fields and clear of the buttons.
  size_t note_lines = 0;
  double note_top = 1e9, note_bottom = 0;
  for (const auto& run : h.scene.all<vorn_ui::cmd::Text>()) {
    // Note lines are the only text runs at 10.5 px.
    if (run.style.px != 10.5) continue;
    ++note_lines;
    note_top = std::min(note_top, run.origin.y);
    note_bottom =
        std::max(note_bottom, run.origin.y + h.text.measure(run.text, run.style.px).height);
    EXPECT_LE(run.origin.x + h.text.measure(run.text, run.style.px).width, x0 + 436);
  }
  EXPECT_GE(note_lines, 2u) << "the note is longer than the card is wide";
  EXPECT_GE(note_top, form.field_hits[5].second.y1);
  EXPECT_LE(note_bottom + f2, form.cancel_button.y0);
  form.set_engine(EngineKind::SQLite);
  draw();
  // Under SQLite the card is 216 plus the field spacing, 32 and the wide spacing, with two fields
  // and no password note.
  EXPECT_EQ(form.card.height(), 216 + f1 + 32 + f2);
  EXPECT_EQ(form.field_hits.size(), 2u);
  for (const auto& t : h.scene.texts()) EXPECT_FALSE(t.starts_with("The password is kept"));
}

TEST_F(FormFixture, AccessibilityDialogListsTheVisibleFieldsWithoutThePassword) {
  form.open_form();
  form.input(FormField::Password).set_text("s3cret");
  draw();
  auto tree = form.accessibility();
  EXPECT_EQ(tree.role, vorn_ui::AccessRole::Dialog);
  EXPECT_EQ(tree.label, "New database connection");
  EXPECT_EQ(tree.description, "Enter connection details. Passwords stay on this device.");
  // The children are one engine group, six fields and two buttons.
  ASSERT_EQ(tree.children.size(), 1u + 6u + 2u);
  const auto& engines = tree.children[0];
  EXPECT_EQ(engines.label, "Database engine");
  ASSERT_EQ(engines.children.size(), 3u);
  EXPECT_EQ(engines.children[0].identifier, "db.modal.engine:postgres");
  EXPECT_TRUE(engines.children[0].selected);
  EXPECT_EQ(engines.children[2].label, "SQLite");
  EXPECT_EQ(tree.children[1].identifier, "db.modal.field:name");
  EXPECT_EQ(tree.children[1].label, "Connection name");
  EXPECT_EQ(tree.children[1].value, "New connection");
  EXPECT_TRUE(tree.children[1].focused);
  const auto* password = tree.find("db.modal.field:password");
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->role, vorn_ui::AccessRole::PasswordInput);
  // The password's value stays empty even with "s3cret" typed.
  EXPECT_EQ(password->value, "");
  EXPECT_EQ(password->text_selection, std::nullopt) << "the caret's place tells the length";
  // The name's caret sits at the end of "New connection", which is 14 characters long.
  EXPECT_EQ(tree.children[1].text_selection, (vorn_ui::AccessTextSelection{14, 14}));
  EXPECT_EQ(tree.children[8].label, "Save connection");
  EXPECT_EQ(tree.children[8].identifier, "db.modal.save");
  form.set_engine(EngineKind::SQLite);
  tree = form.accessibility();
  // Under SQLite there are two fields, and the file path comes right after Name.
  ASSERT_EQ(tree.children.size(), 1u + 2u + 2u);
  EXPECT_EQ(tree.children[2].identifier, "db.modal.field:file-path");
}

}  // namespace
}  // namespace db_client
