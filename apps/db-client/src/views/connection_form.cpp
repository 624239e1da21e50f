/*
 * A modal form that builds a new connection profile. One text input per field is made in the
 * constructor and reset on every opening, and the chosen engine decides which fields are shown and
 * take focus. Keyboard, pointer and semantic actions all end in the same few steps: save and
 * close, close, move focus, or hand the event to a field. Only saving yields a FormOutcome, which
 * the caller turns into a new connection. The hit rectangles are cleared on opening, so until the
 * card is drawn again no press lands on a chip, field or button.
 */
#include "views/connection_form.h"

#include <algorithm>

#include "core/results.h"

namespace db_client {
namespace {

using vorn_ui::ActionKind;

// form_field_spec indexes this table by FormField value and field_named casts an index back, so
// the rows must stay in FormField order.
constexpr std::array<FormFieldSpec, kFormFieldCount> kFields{{
    {"db_connection_name", "name", "Name", "Connection name", ""},
    {"db_connection_host", "host", "Host", "Host", "localhost"},
    {"db_connection_port", "port", "Port", "Port", "5432"},
    {"db_connection_database", "database", "Database", "Database", ""},
    {"db_connection_user", "user", "User", "User", ""},
    {"db_connection_password", "password", "Password", "Password", ""},
    {"db_connection_file_path", "file-path", "SQLite file path", "SQLite file path", ""},
}};

// Both lists keep ascending FormField order, which focus_next relies on when it looks for the
// first field after the focused one. Name appears in both lists.
constexpr std::array<FormField, 2> kSqliteFields{FormField::Name, FormField::FilePath};
constexpr std::array<FormField, 6> kServerFields{FormField::Name, FormField::Host,
                                                 FormField::Port, FormField::Database,
                                                 FormField::User, FormField::Password};

constexpr std::string_view kCancelId = "db.modal.cancel";
constexpr std::string_view kSaveId = "db.modal.save";
constexpr std::string_view kEnginePrefix = "db.modal.engine:";
constexpr std::string_view kFieldPrefix = "db.modal.field:";

// Only a non-empty initial value is set. The password input masks its echo and blocks copying.
vorn_ui::TextInput make_input(FormField field) {
  const auto& spec = form_field_spec(field);
  auto input = vorn_ui::TextInput::local()
                   .with_id(std::string(spec.input_id))
                   .with_label(std::string(spec.access_label));
  if (!spec.initial.empty()) input = std::move(input).with_initial_value(spec.initial);
  if (field == FormField::Password) input = std::move(input).with_masked_echo().with_copy_blocked();
  return input;
}

// Accepts exactly these three lowercase names; anything else yields nullopt, which leaves the
// semantic action unhandled.
std::optional<EngineKind> engine_named(std::string_view name) {
  if (name == "postgres" || name == "mysql" || name == "sqlite") return engine_from_text(name);
  return std::nullopt;
}

std::optional<FormField> field_named(std::string_view name) {
  for (size_t i = 0; i < kFields.size(); ++i)
    if (kFields[i].element_name == name) return static_cast<FormField>(i);
  return std::nullopt;
}

}  // namespace

const FormFieldSpec& form_field_spec(FormField field) {
  return kFields[static_cast<size_t>(field)];
}

// Accepts one optional leading '+' and then digits only. It rejects an empty result and any other
// character, and stops as soon as the value passes 65535, so the 32-bit sum never overflows. For
// example, "+5432" gives 5432, "65536" gives nullopt, "+" gives nullopt and "0" gives 0.
std::optional<uint16_t> parse_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

ConnectionForm::ConnectionForm() {
  for (size_t i = 0; i < kFormFieldCount; ++i) m_inputs[i] = make_input(static_cast<FormField>(i));
}

// Each opening starts a fresh PostgreSQL profile with the same defaults and focus on Name,
// whatever was typed before.
void ConnectionForm::open_form() {
  open = true;
  // Rectangles of an earlier opening (perhaps another engine's card) must not take presses.
  chip_hits.clear();
  field_hits.clear();
  card = cancel_button = save_button = {};
  engine = EngineKind::PostgreSQL;
  input(FormField::Name).set_text("New connection");
  input(FormField::Host).set_text("localhost");
  input(FormField::Port).set_text("5432");
  for (auto f : {FormField::Database, FormField::User, FormField::Password, FormField::FilePath})
    input(f).set_text("");
  focus(FormField::Name);
}

void ConnectionForm::close() {
  open = false;
  focus(std::nullopt);
}

void ConnectionForm::focus(std::optional<FormField> field) {
  focused = field;
  for (size_t i = 0; i < kFormFieldCount; ++i)
    m_inputs[i].set_focused(field && static_cast<size_t>(*field) == i);
}

std::span<const FormField> ConnectionForm::visible_fields() const {
  if (engine == EngineKind::SQLite) return kSqliteFields;
  return kServerFields;
}

// A server engine with an empty port gets its default port, while a typed port is kept. If the
// focused field is now hidden (Host when switching to SQLite, for example), focus moves to Name,
// which every engine shows.
void ConnectionForm::set_engine(EngineKind e) {
  engine = e;
  if (e != EngineKind::SQLite && text(FormField::Port).empty())
    input(FormField::Port).set_text(std::to_string(default_port(e)));
  auto fields = visible_fields();
  if (focused && std::find(fields.begin(), fields.end(), *focused) == fields.end())
    focus(FormField::Name);
}

// A blank or whitespace-only name becomes "Untitled", and a port that does not parse falls back to
// the engine's default. Every field is copied, including those the engine hides.
ConnectionProfile ConnectionForm::save() const {
  std::string name(trim_unicode_space(text(FormField::Name)));
  if (name.empty()) name = "Untitled";
  ConnectionProfile profile = new_profile(std::move(name), engine);
  profile.host = text(FormField::Host);
  profile.port = parse_port(text(FormField::Port)).value_or(default_port(engine));
  profile.database = text(FormField::Database);
  profile.user = text(FormField::User);
  profile.password = text(FormField::Password);
  profile.file_path = text(FormField::FilePath);
  return profile;
}

FormOutcome ConnectionForm::save_and_close() {
  ConnectionProfile profile = save();
  close();
  return profile;
}

// Focus moves to the next visible field and wraps around at the end. With SQLite, Name goes to
// FilePath and FilePath goes back to Name; with a server engine, Password goes back to Name.
void ConnectionForm::focus_next() {
  auto fields = visible_fields();
  if (!focused) {
    focus(fields.front());
    return;
  }
  // The next visible field after the focused one, by field order, wrapping to the first.
  auto next = std::find_if(fields.begin(), fields.end(), [&](FormField f) { return f > *focused; });
  focus(next == fields.end() ? fields.front() : *next);
}

// Key presses go through the dialog routes. Key releases go to the focused input and are consumed.
// Pointer moves reach every visible input. Primary presses are hit-tested. Anything else goes to
// the focused input. Only a save produces an outcome.
FormOutcome ConnectionForm::handle_event(vorn_ui::EventContext& ctx, const vorn_ui::Event& event) {
  if (auto* key = std::get_if<vorn_ui::KeyPress>(&event))
    return route_dialog_key(ctx, *key, event, routes());
  if (std::holds_alternative<vorn_ui::KeyRelease>(event)) {
    if (focused) {
      input(*focused).handle_event(ctx, event);
      ctx.consume();
    }
    return std::nullopt;
  }
  if (auto* move = std::get_if<vorn_ui::PointerMove>(&event)) {
    pointer = move->pos;
    for (FormField f : visible_fields()) input(f).handle_event(ctx, event);
    return std::nullopt;
  }
  if (auto* press = std::get_if<vorn_ui::PointerPress>(&event);
      press && press->button == vorn_ui::PointerButton::Primary)
    return handle_press(ctx, *press, event);
  if (focused) input(*focused).handle_event(ctx, event);
  return std::nullopt;
}

DialogRoutes<FormOutcome> ConnectionForm::routes() {
  // The four callbacks are save-and-close, close, move focus, and pass the event to the focused
  // field, in the order DialogRoutes takes them.
  return {[this] { return save_and_close(); }, [this] { close(); }, [this] { focus_next(); },
          [this](vorn_ui::EventContext& ctx, const vorn_ui::Event& event) {
            if (focused) input(*focused).handle_event(ctx, event);
          }};
}

// Hit-tests in order: the Cancel and Save buttons, then the engine chips, then the fields, then
// the outside of the card.
FormOutcome ConnectionForm::handle_press(vorn_ui::EventContext& ctx,
                                         const vorn_ui::PointerPress& press,
                                         const vorn_ui::Event& event) {
  vorn_ui::Point p = press.pos;
  if (auto out = route_dialog_buttons(ctx, p, cancel_button, save_button, routes())) return *out;
  for (const auto& [e, rect] : chip_hits)
    if (rect.contains(p)) {
      set_engine(e);
      return std::nullopt;
    }
  for (const auto& [f, rect] : field_hits)
    if (rect.contains(p)) {
      focus(f);
      input(f).handle_event(ctx, event);
      ctx.consume();
      return std::nullopt;
    }
  // Outside the card the form goes away; the focused field stays as it was. Before the card was
  // first drawn there is no outside yet.
  if (!card.is_empty() && !card.contains(p)) open = false;
  return std::nullopt;
}

// An empty result means unhandled: an unknown id, an unknown engine or field name, or an action
// kind the target does not take.
FormActionResult ConnectionForm::semantic_action(std::string_view id,
                                                 const vorn_ui::SemanticAction& action) {
  const ActionKind kind = action.kind;
  if (id == kCancelId && kind == ActionKind::Activate) {
    close();
    return {true, std::nullopt};
  }
  if (id == kSaveId && kind == ActionKind::Activate) return {true, save_and_close()};
  if (id.starts_with(kEnginePrefix) &&
      (kind == ActionKind::Activate || kind == ActionKind::Toggle)) {
    auto e = engine_named(id.substr(kEnginePrefix.size()));
    if (!e) return {};
    set_engine(*e);
    return {true, std::nullopt};
  }
  if (!id.starts_with(kFieldPrefix)) return {};
  auto field = field_named(id.substr(kFieldPrefix.size()));
  if (!field) return {};
  if (kind == ActionKind::SetValue) {
    input(*field).set_text(action.text);
    focus(*field);
    return {true, std::nullopt};
  }
  // A selection request on the password field falls through to the next check and is left
  // unhandled.
  if (kind == ActionKind::SetSelection && *field != FormField::Password) {
    focus(*field);
    input(*field).set_selection(action.selection.anchor, action.selection.caret);
    return {true, std::nullopt};
  }
  if (kind != ActionKind::Activate && kind != ActionKind::Focus) return {};
  focus(*field);
  return {true, std::nullopt};
}

// The caret blink of the focused input is asked for only while the form is open and a field is
// focused.
std::optional<vorn_ui::Instant> ConnectionForm::wake_at() const {
  if (!open || !focused) return std::nullopt;
  return input(*focused).wake_at();
}

}  // namespace db_client
