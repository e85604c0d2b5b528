/*
 * Builds, copies and runs a rule's actions. The constructor creates one action per kind in
 * kActionKinds, each owned by this rule, so GetActionByType finds every kind. Assign rebuilds the
 * list with fresh actions owned by this rule instead of sharing the source's. Execute expands each
 * active action's parameter from the alarm data just before running it.
 */
#include "rules/action_rule.h"

#include "platform/base/errors.h"

namespace kalvex {

namespace {

constexpr int kActionKinds[] = {sa_showwarning,   sa_playsound, sa_launchurl,
                                sa_launchprogram, sa_sendemail, sa_shutdown};

}  // namespace

TActionRule::TActionRule() {
  for (int kind : kActionKinds) {
    auto action = std::make_unique<TSmartAction>(this);
    action->SetActionType(kind);
    action->SetName(DefaultActionName(kind));
    FActions.push_back(std::move(action));
  }
}

void TActionRule::Assign(const TActionRule& rule) {
  // Self-assignment returns early because clearing FActions would destroy the source actions
  // before they were copied.
  if (&rule == this) return;
  FDevices = rule.FDevices;
  FThresholds = rule.FThresholds;
  FCategories = rule.FCategories;
  FName = rule.FName;
  FActive = rule.FActive;
  FActions.clear();
  for (const auto& source : rule.FActions) {
    auto action = std::make_unique<TSmartAction>(this);
    action->Assign(*source);
    FActions.push_back(std::move(action));
  }
}

TSmartAction* TActionRule::GetAction(int index) const {
  if (index < 0 || index >= ActionCount()) RaiseListIndexError(index);
  return FActions[static_cast<size_t>(index)].get();
}

TSmartAction* TActionRule::GetActionByType(int aType) const {
  for (const auto& action : FActions) {
    if (action->ActionType() == aType) return action.get();
  }
  return nullptr;
}

void TActionRule::Execute(bool testmode) {
  for (const auto& action : FActions) {
    if (!action->Active()) continue;
    // The parsed parameter is set anew on every run, so it reflects the alarm data held at this
    // call.
    action->SetParsedParam(ExpandedParam(*action));
    action->Execute(testmode);
  }
}

void TActionRule::SetRegistryPSW(const std::string& value) {
  FRegPSW = value;
  for (const auto& action : FActions) action->SetRegistryPSW(value);
}

}  // namespace kalvex
