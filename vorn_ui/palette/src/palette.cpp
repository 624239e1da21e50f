// The command palette's behaviour: searching, choosing, asking and invoking.
#include "vorn_ui/palette.h"

#include <atomic>
#include <utility>

namespace vorn_ui {
namespace {

namespace va = vorn_actions;

va::InvocationId next_invocation_id() {
  static std::atomic<va::InvocationId> counter{0};
  return ++counter;
}

// Every typed word starts a word of the label.
bool label_matches(const std::vector<std::string>& wanted, const std::string& label) {
  const std::vector<std::string> words = index_tokens(normalize_search_text(label));
  for (const std::string& w : wanted) {
    bool found = false;
    for (const std::string& word : words) found = found || word.starts_with(w);
    if (!found) return false;
  }
  return true;
}

}  // namespace

PaletteServices PaletteServices::from_root(Widget& root) {
  PaletteServices s;
  s.operations = dynamic_cast<va::OperationTarget*>(&root);
  if (auto* source = dynamic_cast<SearchProviderSource*>(&root)) {
    s.providers = [source] { return source->search_providers(); };
  }
  if (auto* documents = dynamic_cast<DocumentActionTarget*>(&root)) {
    s.dispatch_document_action = [documents](const va::EncodedAction& action) {
      return documents->dispatch_document_action(action);
    };
  }
  return s;
}

CommandPalette::CommandPalette(PaletteServices services)
    : m_services(std::move(services)),
      m_input(std::make_unique<TextInput>(
          TextInput::local().with_id("vorn.palette.input").with_label("Search commands"))),
      m_parameter(
          std::make_unique<TextInput>(TextInput::local().with_id("vorn.palette.parameter"))) {}

CommandPalette::~CommandPalette() = default;

// Matches a character key of "k" held with the command modifier and without Alt; other modifiers
// such as Shift are not checked, so they do not block the shortcut.
bool CommandPalette::is_open_shortcut(const Event& event) {
  auto* k = std::get_if<KeyPress>(&event);
  return k && k->key == Key::Character && k->character == "k" && k->modifiers.command() &&
         !k->modifiers.alt;
}

const std::string& CommandPalette::query() const { return m_input->text(); }

// Points into m_spec, so the pointer is only good until the next choose, back_to_search or close
// replaces or resets the chosen spec.
const va::ActionSpec* CommandPalette::chosen_spec() const { return m_spec ? &*m_spec : nullptr; }

// A second open while already open changes nothing, so the typed query and results survive a
// repeated shortcut. Providers and root resources are fetched once here and kept until close;
// refresh_results only filters this snapshot.
void CommandPalette::open() {
  if (is_open()) return;
  m_providers = m_services.providers ? m_services.providers()
                                     : std::vector<std::unique_ptr<SearchProvider>>{};
  m_root_resources = m_services.operations
                         ? m_services.operations->resources({std::nullopt, std::string("main")})
                         : std::vector<va::Resource>{};
  m_input->set_text("");
  m_input->set_focused(true);
  m_parameter->set_focused(false);
  m_stage = Stage::Searching;
  m_status.clear();
  m_status_error = false;
  m_spec.reset();
  m_hovered.reset();
  // Searching the empty query right away fills the list before the first frame and records
  // m_last_query, so frame_update does not search again until the text changes.
  refresh_results();
}

void CommandPalette::close() {
  if (m_stage == Stage::Running) return;  // a running operation keeps the palette until it ends
  // Closing also stops following any cancelled operation that is still winding down; nothing polls
  // it afterwards.
  m_stage = Stage::Closed;
  m_winding_down.reset();
  m_input->set_focused(false);
  m_parameter->set_focused(false);
  m_providers.clear();
  m_root_resources.clear();
  m_listed.reset();
  m_results.clear();
  m_rows.clear();
  m_selected.reset();
  m_spec.reset();
}

// Rebuilds m_results and the parallel m_rows together, so index i in one always describes index i
// in the other; a row records either the root resource and action name or the provider that
// produced it. Root actions are listed first, then each provider in order gets whatever room is
// left under kQueryLimit.
void CommandPalette::refresh_results() {
  m_last_query = m_input->text();
  // A listing keeps its heading in m_status, so leaving the listing here must clear that text too.
  if (m_listed) m_status.clear();  // the listing's heading
  m_listed.reset();
  m_results.clear();
  m_rows.clear();
  const std::vector<std::string> wanted = index_tokens(normalize_search_text(m_last_query));
  for (size_t r = 0; r < m_root_resources.size(); ++r) {
    const va::Resource& resource = m_root_resources[r];
    for (const va::ActionSpec& spec : resource.actions) {
      // This break leaves only the inner loop; once the limit is reached, every later resource
      // breaks on its first action.
      if (m_results.size() >= kQueryLimit) break;
      // The resource title is matched together with the label, so typing a resource's name finds
      // all of its actions.
      if (!label_matches(wanted, spec.label() + " " + resource.title)) continue;
      SearchResult result;
      result.title = spec.label();
      result.section = resource.title;
      if (spec.unavailability()) result.detail = spec.unavailability()->message;
      m_results.push_back(std::move(result));
      m_rows.push_back({0, r, spec.name()});
    }
  }
  for (size_t p = 0; p < m_providers.size() && m_results.size() < kQueryLimit; ++p) {
    // Each provider is asked only for the slots still free: with a limit of 20 and 15 root
    // matches, the first provider is asked for 5.
    for (SearchResult& r : m_providers[p]->query(m_last_query, kQueryLimit - m_results.size())) {
      m_results.push_back(std::move(r));
      // Provider rows have no root index and no action name; row_action resolves them later
      // through the result's own action address.
      m_rows.push_back({p, std::nullopt, {}});
    }
  }
  m_scroll = 0;
  // Every refresh returns the view to the top and selects the first row, or nothing when there are
  // no results.
  m_selected = m_results.empty() ? std::nullopt : std::optional<size_t>(0);
  note_more_actions();
}

// Clamps the new index to the list, so moving past either end stays at the end; with nothing
// selected, at is -1, so a delta of +1 selects row 0.
void CommandPalette::move_selection(long delta) {
  if (m_results.empty()) return;
  const long last = static_cast<long>(m_results.size()) - 1;
  const long at = m_selected ? static_cast<long>(*m_selected) : -1;
  const size_t next = static_cast<size_t>(std::clamp(at + delta, 0L, last));
  m_selected = next;
  if (next < m_scroll) m_scroll = next;
  // Keeps the selection on screen: with eight visible rows and scroll 0, moving to row 8 sets
  // scroll to 8 + 1 - 8 = 1, making it the last visible row.
  if (next >= m_scroll + kVisibleRows) m_scroll = next + 1 - kVisibleRows;
  note_more_actions();
}

// Resolved once per selection, not per frame: the chevron beside the selected row says Right
// arrow lists more than its one action.
void CommandPalette::note_more_actions() {
  m_selected_has_more = false;
  // Inside a listing there is nothing further to list, so no chevron is shown. The bounds check
  // guards against a selection left over from a longer list.
  if (m_listed || !m_selected || *m_selected >= m_results.size()) return;
  auto found = row_action(*m_selected);
  // The threshold of two actions matches show_actions, which refuses to list a resource with
  // fewer.
  m_selected_has_more = found && found->first.actions.size() >= 2;
}

void CommandPalette::show(std::string text, bool error) {
  m_status = std::move(text);
  m_status_error = error;
}

// Keeps the query and results as they were and drops only the asking state. Resetting
// m_winding_down stops polling a cancelled operation that is still ending.
void CommandPalette::back_to_search() {
  m_stage = Stage::Searching;
  m_winding_down.reset();
  m_spec.reset();
  m_parameter->set_focused(false);
  m_input->set_focused(true);
}

// Returns a copy of the row's resource together with its action name. Listed rows read from
// m_listed, root rows read from the snapshot, and provider rows ask their own provider to resolve
// the address; that lookup can fail once the object is gone. The index must be valid for m_rows,
// which is always the same size as m_results.
std::optional<std::pair<va::Resource, std::string>> CommandPalette::row_action(size_t index) const {
  const Row& row = m_rows[index];
  if (row.listed && m_listed) return std::pair{*m_listed, row.action};
  if (row.root_resource) return std::pair{m_root_resources[*row.root_resource], row.action};
  auto address = m_results[index].action_address();
  if (!address) return std::nullopt;
  // The result's own provider: identifiers are only unique within one provider.
  auto resource = m_providers[row.provider]->resolve(*address);
  if (!resource) return std::nullopt;
  return std::pair{std::move(*resource), address->action_name};
}

// Replaces the results with every action of the row's resource, in the resource's own order and
// regardless of the query. Because m_last_query is left alone, typing a new query makes
// frame_update refresh, which leaves the listing. The call refuses outside Searching, inside a
// listing, or when the resource has fewer than two actions.
bool CommandPalette::show_actions(size_t index) {
  if (m_stage != Stage::Searching || index >= m_results.size() || m_listed) return false;
  auto found = row_action(index);
  if (!found || found->first.actions.size() < 2) return false;
  m_listed = std::move(found->first);
  m_results.clear();
  m_rows.clear();
  for (const va::ActionSpec& spec : m_listed->actions) {
    SearchResult result;
    result.title = spec.label();
    result.section = m_listed->title;
    if (spec.unavailability()) result.detail = spec.unavailability()->message;
    m_results.push_back(std::move(result));
    // The provider index is unused for listed rows; the final true flag sends row_action to
    // m_listed.
    m_rows.push_back({0, std::nullopt, spec.name(), true});
  }
  m_scroll = 0;
  m_selected = 0;
  m_selected_has_more = false;
  show("Actions of \xe2\x80\x9c" + m_listed->title + "\xe2\x80\x9d", false);
  return true;
}

void CommandPalette::back_to_results() {
  m_status.clear();
  m_status_error = false;
  refresh_results();
}

// Moves a search row into the asking flow. An unavailable action stops at a message, and an action
// with a parameter stops at the field; every other action goes on through after_parameter. The
// action is resolved again here, so one that vanished after the search ran is reported rather than
// run.
void CommandPalette::choose(size_t index, UiContext& ctx) {
  if (m_stage != Stage::Searching || index >= m_results.size()) return;
  m_selected = index;
  ctx.request_redraw();
  const SearchResult& result = m_results[index];
  // A provider result with no action address can never be run. This is told apart from one whose
  // address no longer resolves, which is handled below.
  if (!m_rows[index].root_resource && !m_rows[index].listed && !result.action_address())
    return show("\"" + result.title + "\" has no action", true);
  auto found = row_action(index);
  const va::ActionSpec* spec = found ? found->first.find_action(found->second) : nullptr;
  if (!spec) return show("\"" + result.title + "\" is no longer available", true);
  // m_spec holds its own copy of the spec, so later changes to the snapshot or to a provider do
  // not change what gets invoked.
  m_spec = *spec;
  m_resource_title = found->first.title;
  // Clearing the arguments keeps a previous action's parameter value from reaching this action.
  m_args = {};
  m_status.clear();
  m_status_error = false;

  if (const auto& off = m_spec->unavailability()) {
    m_stage = Stage::Message;
    return show(off->message, true);
  }
  if (const auto& parameter = m_spec->parameter()) {
    m_stage = Stage::Parameter;
    m_parameter->set_text(parameter->initial_value.value_or(""));
    m_input->set_focused(false);
    m_parameter->set_focused(true);
    return;
  }
  after_parameter(ctx);
}

void CommandPalette::submit_parameter(UiContext& ctx) {
  // The field text becomes the single argument value; any problem with it surfaces later from
  // encode as a Message.
  m_args = va::ActionArgs::with_value(m_parameter->text());
  after_parameter(ctx);
}

// An action stops at Confirm when it is destructive or when its execution setting asks for
// confirmation. m_args is kept so the confirm button can invoke with the same arguments; every
// other action is invoked at once.
void CommandPalette::after_parameter(UiContext& ctx) {
  const auto& execution = m_spec->execution_setting();
  if (m_spec->is_destructive() || (execution && execution->confirm)) {
    m_stage = Stage::Confirm;
    m_parameter->set_focused(false);
    return;
  }
  invoke(ctx, m_args);
}

// Encoding comes first, so bad arguments end in a Message without reaching any target. Document
// actions go to the host's dispatcher, and every other target runs as an operation.
void CommandPalette::invoke(UiContext& ctx, const va::ActionArgs& args) {
  ctx.request_redraw();
  auto payload = m_spec->encode(args);
  if (!payload) {
    m_stage = Stage::Message;
    return show(payload.error().display_text(), true);
  }
  if (m_spec->target() == va::SpecTarget::DocumentAction) {
    if (!m_services.dispatch_document_action) {
      m_stage = Stage::Message;
      return show("document actions cannot be sent from here", true);
    }
    // Sent once; the palette closes on success and shows the host's message otherwise.
    auto sent = m_services.dispatch_document_action(*payload);
    if (!sent) {
      m_stage = Stage::Message;
      return show(sent.error().display_text(), true);
    }
    return finish(ctx);
  }
  run_operation(ctx, *payload);
}

// The stage is set to Message up front, so each failure path below only has to show its text; only
// a Running reply or a finish changes it afterwards.
void CommandPalette::run_operation(UiContext& ctx, const va::EncodedAction& payload) {
  m_stage = Stage::Message;
  if (!m_services.operations) return show("nothing here runs operations", true);
  const auto& execution = m_spec->execution_setting();
  // An Immediate operation is handled completely within this one call. Every other mode starts a
  // tracked operation that may keep running, and poll then follows it each frame.
  if (execution && execution->mode == va::ExecutionMode::Immediate) {
    const va::HandleReply reply =
        m_services.operations->handle_operation(va::ExecutionMode::Immediate, payload);
    switch (reply.kind) {
      case va::HandleReply::Kind::Handled:
        return finish(ctx);
      case va::HandleReply::Kind::Failed:
        return show(reply.message, true);
      case va::HandleReply::Kind::NotHandled:
        return show("nothing here handles \"" + m_spec->label() + "\"", true);
    }
    return;
  }
  const va::InvocationId id = next_invocation_id();
  const va::StartReply reply =
      m_services.operations->start_operation(id, va::ExecutionMode::Tracked, payload);
  switch (reply.kind) {
    case va::StartReply::Kind::Running:
      m_stage = Stage::Running;
      m_running = id;
      // Both cancel flags are reset for the new run, so a cancel from an earlier run cannot carry
      // over.
      m_cancel_pending = m_cancel_sent = false;
      // The start time drives the sweeping band that draw_running paints.
      m_running_since = ctx.now;
      return show("Running \xe2\x80\x9c" + m_spec->label() + "\xe2\x80\x9d\xe2\x80\xa6", false);
    case va::StartReply::Kind::Succeeded:
      return finish(ctx);
    case va::StartReply::Kind::Refused:
    case va::StartReply::Kind::Failed:
      return show(reply.message, true);
    case va::StartReply::Kind::NotHandled:
      return show("nothing here handles \"" + m_spec->label() + "\"", true);
  }
}

// Only marks a cancel as pending; the request itself goes out with the next poll call from the
// frame update. A running operation can be cancelled once, while one that is winding down can be
// asked again.
void CommandPalette::request_cancel(UiContext& ctx) {
  const bool first = m_stage == Stage::Running && !m_cancel_sent;
  if (!first && !winding_down()) return;
  m_cancel_pending = true;
  show("Cancelling \xe2\x80\x9c" + m_spec->label() + "\xe2\x80\x9d\xe2\x80\xa6", false);
  ctx.request_redraw();
}

// Runs each frame while Running. A pending cancel is sent with exactly one poll, and m_cancel_sent
// then stays set so the Cancel button stays disabled.
void CommandPalette::poll(UiContext& ctx) {
  if (m_stage != Stage::Running || !m_running || !m_services.operations) return;
  const bool cancel = m_cancel_pending;
  m_cancel_pending = false;
  m_cancel_sent = m_cancel_sent || cancel;
  const va::PollReply reply = m_services.operations->poll_operation(*m_running, cancel);
  switch (reply.kind) {
    case va::PollReply::Kind::Running:
      return;
    case va::PollReply::Kind::Failed:
      // A refused cancel leaves the operation running; keep polling for its real end.
      if (cancel) return show(reply.message, true);
      // A failure that was not caused by a cancel ends the run through the shared error path after
      // the switch.
      break;
    case va::PollReply::Kind::Cancelled:
      // A cancelled operation may still be finishing. Its id moves to m_winding_down, so
      // poll_winding_down keeps polling it and the Message stage can offer Cancel again.
      m_winding_down = m_running;
      m_running.reset();
      m_stage = Stage::Message;
      ctx.request_redraw();
      return show(reply.message.empty() ? "Cancelled" : reply.message, false);
    case va::PollReply::Kind::Succeeded:
    // NotMine is handled like success: the palette stops tracking the operation and closes.
    case va::PollReply::Kind::NotMine:
      m_running.reset();
      // The stage has to leave Running before finish, because close does nothing while Running.
      m_stage = Stage::Searching;
      return finish(ctx);
  }
  m_running.reset();
  m_stage = Stage::Message;
  ctx.request_redraw();
  show(reply.message, true);
}

// Follows a cancelled operation until it reports something other than Running or Cancelled.
// std::exchange takes a pending repeat cancel and clears it, so the request is sent only once.
void CommandPalette::poll_winding_down(UiContext& ctx) {
  if (!winding_down() || !m_services.operations) return;
  const bool cancel = std::exchange(m_cancel_pending, false);
  const va::PollReply reply = m_services.operations->poll_operation(*m_winding_down, cancel);
  if (reply.kind == va::PollReply::Kind::Running) return;
  // A Cancelled reply means the operation is still ending, so the id is kept and only the message
  // is updated.
  if (reply.kind == va::PollReply::Kind::Cancelled) return show(reply.message, false);
  // It ended (or its target never tracks a cancelled operation): nothing is left to stop.
  m_winding_down.reset();
  ctx.request_redraw();
}

// The stage leaves Running first; otherwise close would return without closing.
void CommandPalette::finish(UiContext& ctx) {
  m_stage = Stage::Searching;
  close();
  ctx.request_redraw();
}

// poll runs before poll_winding_down, so an operation cancelled in this frame is already followed
// in the same frame. The query is searched again only when its text differs from the last search.
void CommandPalette::frame_update(FrameContext& ctx) {
  if (m_stage == Stage::Running) poll(ctx);
  if (winding_down()) poll_winding_down(ctx);
  if (m_stage == Stage::Searching && m_input->text() != m_last_query) refresh_results();
}

// Continuous frames are requested only while an operation must be polled.
bool CommandPalette::needs_frame(Instant) const {
  return m_stage == Stage::Running || winding_down();
}

std::optional<Instant> CommandPalette::wake_at() const {
  if (m_stage == Stage::Parameter) return m_parameter->wake_at();
  if (m_stage == Stage::Searching) return m_input->wake_at();
  return std::nullopt;
}

TextInput& CommandPalette::active_input() {
  return m_stage == Stage::Parameter ? *m_parameter : *m_input;
}

// While closed, only the palette's own Activate is handled, and it opens the palette; while open,
// the same id closes it. Result ids end in a row index: Activate chooses that row, and
// ShowContextMenu lists the actions of its resource.
bool CommandPalette::perform_semantic_action(std::string_view id, const SemanticAction& action,
                                             UiContext& ctx) {
  if (!is_open()) {
    if (id == "vorn.palette" && action.kind == ActionKind::Activate) {
      open();
      ctx.request_redraw();
      return true;
    }
    return false;
  }
  ctx.request_redraw();
  constexpr std::string_view kResult = "vorn.palette.result:";
  const bool listing = action.kind == ActionKind::ShowContextMenu;
  if (id.starts_with(kResult) && (action.kind == ActionKind::Activate || listing)) {
    const std::string index(id.substr(kResult.size()));
    // Only a suffix made entirely of digits passes: "vorn.palette.result:3" picks row 3, while
    // "3a" or an empty suffix is refused.
    if (index.empty() || index.find_first_not_of("0123456789") != std::string::npos) return false;
    const size_t i = std::stoul(index);
    // The index is checked against the current results, because the id may come from an older
    // list.
    if (i >= m_results.size() || m_stage != Stage::Searching) return false;
    if (listing) return show_actions(i);
    choose(i, ctx);
    return true;
  }
  if (id == "vorn.palette.input" || id == "vorn.palette.parameter") {
    TextInput& input = id == "vorn.palette.input" ? *m_input : *m_parameter;
    if (action.kind == ActionKind::SetValue) {
      input.set_text(action.text);
      // Setting the query text directly searches at once instead of waiting for the frame check.
      if (&input == m_input.get() && m_stage == Stage::Searching) refresh_results();
      return true;
    }
    return input.perform_action(action, ctx);
  }
  if (id == "vorn.palette.confirm" && action.kind == ActionKind::Activate) {
    // One confirm id serves two stages: in Confirm it invokes with the saved arguments, and in
    // Parameter it submits the field.
    if (m_stage == Stage::Confirm) {
      invoke(ctx, m_args);
    } else if (m_stage == Stage::Parameter) {
      submit_parameter(ctx);
    } else {
      return false;
    }
    return true;
  }
  if (id == "vorn.palette.back" && action.kind == ActionKind::Activate &&
      m_stage != Stage::Running) {
    back_to_search();
    return true;
  }
  if (id == "vorn.palette.cancel-operation" && action.kind == ActionKind::Activate) {
    const bool live = m_stage == Stage::Running || winding_down();
    request_cancel(ctx);
    // Reports the action as handled only when there was something to cancel, even if
    // request_cancel ignores a repeated request.
    return live;
  }
  if (id == "vorn.palette" && action.kind == ActionKind::Activate) {
    close();
    return true;
  }
  return false;
}

// Shows the text cursor over the live field and the pointer over visible rows and buttons.
// row_rect returns an empty rect for rows past the visible window, and layout resets the button
// rects a stage does not use.
std::optional<CursorShape> CommandPalette::cursor_shape(Point pos) const {
  if (!is_open()) return std::nullopt;
  if (m_stage == Stage::Searching && m_input_rect.contains(pos)) return CursorShape::Text;
  if (m_stage == Stage::Parameter && m_parameter_rect.contains(pos)) return CursorShape::Text;
  for (size_t i = m_scroll; i < m_results.size() && m_stage == Stage::Searching; ++i) {
    if (row_rect(i).contains(pos)) return CursorShape::Pointer;
  }
  if (m_primary_button.contains(pos) || m_secondary_button.contains(pos)) {
    return CursorShape::Pointer;
  }
  return CursorShape::Default;
}

std::optional<Rect> CommandPalette::ime_cursor_rect() const {
  if (m_stage == Stage::Searching) return m_input->ime_cursor_rect();
  if (m_stage == Stage::Parameter) return m_parameter->ime_cursor_rect();
  return std::nullopt;
}

// A commit is needed only in the two stages that show a text field.
bool CommandPalette::needs_commit() const {
  return m_stage == Stage::Searching || m_stage == Stage::Parameter;
}

std::optional<TextReview> CommandPalette::text_review() const {
  if (m_stage == Stage::Searching) return m_input->text_review();
  if (m_stage == Stage::Parameter) return m_parameter->text_review();
  return std::nullopt;
}

}  // namespace vorn_ui
