#pragma once
// The new-connection form: a modal card in which the user describes a connection. While open it
// takes every event; saving yields a complete profile (password included) for the root state to
// add and connect. The password input shows bullets and refuses copying; the form itself never
// stores anything.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/model.h"
#include "views/dialog_routes.h"
#include "vorn_ui/access.h"
#include "vorn_ui/event.h"
#include "vorn_ui/geometry.h"
#include "vorn_ui/text_input.h"
#include "vorn_ui/widget.h"

namespace db_client {

// A dialog card `width` by `height` centred in the window `w` over the scrim; returns its
// rectangle.
vorn_ui::Rect paint_dialog_card(vorn_ui::DrawContext& ctx, const vorn_ui::Rect& w, double width,
                                double height);

// A dialog card's Cancel and primary buttons in its bottom-right corner, the primary one
// `primary_width` wide; sets both hit rectangles.
void paint_dialog_buttons(vorn_ui::DrawContext& ctx, const vorn_ui::Rect& card,
                          vorn_ui::Point pointer, std::string_view primary_label,
                          double primary_width, vorn_ui::Rect& cancel, vorn_ui::Rect& primary);

// Field indices, in the order of the inputs.
enum class FormField : uint8_t { Name, Host, Port, Database, User, Password, FilePath };
inline constexpr size_t kFormFieldCount = 7;

struct FormFieldSpec {
  std::string_view input_id;
  std::string_view element_name;  // after "db.modal.field:"
  std::string_view label;
  std::string_view access_label;
  std::string_view initial;  // at construction
};

const FormFieldSpec& form_field_spec(FormField field);

// An unsigned 16-bit decimal port: an optional "+", then digits only, at most 65535.
std::optional<uint16_t> parse_port(std::string_view text);

// What handling one event or semantic action produced: nothing, or a profile to add.
using FormOutcome = std::optional<ConnectionProfile>;

struct FormActionResult {
  bool handled = false;
  FormOutcome outcome;
};

class ConnectionForm {
 public:
  ConnectionForm();

  bool open = false;
  EngineKind engine = EngineKind::PostgreSQL;
  std::optional<FormField> focused;
  std::vector<std::pair<EngineKind, vorn_ui::Rect>> chip_hits;
  std::vector<std::pair<FormField, vorn_ui::Rect>> field_hits;
  vorn_ui::Rect card;
  vorn_ui::Rect cancel_button;
  vorn_ui::Rect save_button;
  vorn_ui::Point pointer;

  vorn_ui::TextInput& input(FormField field) { return m_inputs[static_cast<size_t>(field)]; }
  const vorn_ui::TextInput& input(FormField field) const {
    return m_inputs[static_cast<size_t>(field)];
  }
  const std::string& text(FormField field) const { return input(field).text(); }

  // Resets every field and opens.
  void open_form();
  void close();
  void focus(std::optional<FormField> field);
  void set_engine(EngineKind e);
  std::span<const FormField> visible_fields() const;
  ConnectionProfile save() const;

  FormOutcome handle_event(vorn_ui::EventContext& ctx, const vorn_ui::Event& event);
  // Identifiers beginning "db.modal.".
  FormActionResult semantic_action(std::string_view id, const vorn_ui::SemanticAction& action);

  void draw(vorn_ui::DrawContext& ctx, const vorn_ui::Rect& window);
  vorn_ui::AccessNode accessibility() const;
  // True while the focused input shows a blinking caret or an edit is pending.
  std::optional<vorn_ui::Instant> wake_at() const;

 private:
  FormOutcome save_and_close();
  DialogRoutes<FormOutcome> routes();
  FormOutcome handle_press(vorn_ui::EventContext& ctx, const vorn_ui::PointerPress& press,
                           const vorn_ui::Event& event);
  void focus_next();
  void draw_chips(vorn_ui::DrawContext& ctx, double top);
  double draw_fields(vorn_ui::DrawContext& ctx, double top);
  void draw_input(vorn_ui::DrawContext& ctx, FormField field, const vorn_ui::Rect& box);
  void draw_buttons(vorn_ui::DrawContext& ctx);

  std::array<vorn_ui::TextInput, kFormFieldCount> m_inputs;
};

}  // namespace db_client
