#pragma once
// Dispatches typed actions against the persistent document: each action becomes one
// change of its own, and the host reports who did what.
#include <functional>
#include <string_view>
#include <vector>

#include "vorn_actions/action.h"
#include "vorn_actions/action_context.h"
#include "vorn_actions/registry.h"
#include "vorn_ui/doc.h"

namespace vorn_actions {

struct DispatchRecord {
  EncodedAction action;
  ActionContext context;  // with the applying replica's actor filled in
  std::vector<vorn_ui::doc::ChangeHash> heads_before;
  std::vector<vorn_ui::doc::ChangeHash> heads_after;
};

class ActionHost {
 public:
  using Reporter = std::function<void(const DispatchRecord&)>;

  explicit ActionHost(vorn_ui::doc::Document& doc);

  void set_reporter(Reporter reporter);

  // Encodes `action`, applies it to the document as one change and reports it. On failure
  // the document is left as it was and the error is logged as "action dispatch failed".
  ActionResult<DispatchRecord> dispatch_with_context(std::string_view type_name,
                                                     const Action& action, ActionContext context);
  // Decodes through `registry`, then dispatches.
  ActionResult<DispatchRecord> dispatch_encoded(const ActionRegistry& registry,
                                                const EncodedAction& encoded,
                                                ActionContext context);

  // Every successful dispatch, oldest first.
  const std::vector<DispatchRecord>& history() const { return m_history; }

 private:
  ActionResult<DispatchRecord> dispatch(std::string_view type_name, const Action& action,
                                        ActionContext context);

  vorn_ui::doc::Document& m_doc;
  Reporter m_reporter;
  std::vector<DispatchRecord> m_history;
};

}  // namespace vorn_actions
