/*
 * Turns the rule set into XML and back. Saving builds one rule element per rule, with an action
 * child per action. Loading parses the text and checks the root name. It then appends a fresh rule
 * per rule element, fills it from the attributes and action children, and gives it the set's
 * passphrase. Both loaders clear the set first, so a refused text leaves it empty.
 */
#include "rules/action_rules.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/errors.h"
#include "rules/comma_text.h"
#include "rules/xml_reading.h"
#include "rules/xml_text.h"

namespace kalvex {

namespace {

constexpr char kRootName[] = "RizodUzuroriRules";

const char* BoolText(bool value) { return value ? "-1" : "0"; }

TXmlElement RuleElement(const TActionRule& rule) {
  TXmlElement e{"rule",
                {{"active", BoolText(rule.Active())},
                 {"name", rule.Name()},
                 {"thresholds", std::to_string(rule.Thresholds())},
                 {"categories", std::to_string(rule.Categories())},
                 {"devices", ToCommaText(rule.Devices())}},
                "",
                {}};
  for (int i = 0; i < rule.ActionCount(); ++i) {
    const TSmartAction* action = rule.GetAction(i);
    e.Children.push_back({"action",
                          {{"type", std::to_string(action->ActionType())},
                           {"active", BoolText(action->Active())},
                           {"param", action->Param()}},
                          "",
                          {}});
  }
  return e;
}

void ReadActions(const pugi::xml_node& ruleNode, TActionRule& rule) {
  // Actions are matched by type, not by position, and actions absent from the XML keep their
  // constructor defaults. A repeated type overwrites the same action again.
  for (const pugi::xml_node& node : ruleNode.children("action")) {
    TSmartAction* action = rule.GetActionByType(XmlIntAttribute(node, "type", -1));
    // A missing or unknown type, read as -1 or as a kind the rule lacks, finds no action and is
    // skipped.
    if (action == nullptr) continue;
    action->SetActive(XmlBoolAttribute(node, "active", true));
    action->SetParam(XmlAttribute(node, "param").value_or(""));
  }
}

void ReadRule(const pugi::xml_node& node, TActionRule& rule) {
  rule.SetName(XmlAttribute(node, "name").value_or(""));
  rule.SetActive(XmlBoolAttribute(node, "active", true));
  // Missing thresholds or categories become -1, not the constructor's 3 and 7.
  rule.SetThresholds(XmlIntAttribute(node, "thresholds", -1));
  rule.SetCategories(XmlIntAttribute(node, "categories", -1));
  rule.SetDevices(FromCommaText(XmlAttribute(node, "devices").value_or("")));
  ReadActions(node, rule);
}

}  // namespace

TActionRule* TActionRules::Add(std::unique_ptr<TActionRule> rule) {
  FItems.push_back(std::move(rule));
  return FItems.back().get();
}

TActionRule* TActionRules::Get(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return FItems[static_cast<size_t>(index)].get();
}

void TActionRules::SetRegistryPSW(const std::string& value) {
  FRegPSW = value;
  for (const auto& rule : FItems) rule->SetRegistryPSW(value);
}

bool TActionRules::LoadFromXMLString(const std::string& xmlstring, std::string* error) {
  std::string refusal = LoadFromText(xmlstring);
  // The refusal is always written into error, so a successful load sets it to "" rather than
  // leaving an older message.
  if (error != nullptr) *error = refusal;
  return refusal.empty();
}

std::string TActionRules::LoadFromText(std::string_view text) {
  Clear();
  pugi::xml_document doc;
  const std::string parseError = XmlParseError(text, doc);
  // Clear has already run, so a text that does not parse leaves no rules.
  if (!parseError.empty()) return "The rules XML does not parse: " + parseError;
  return LoadFromRoot(doc.document_element());
}

std::string TActionRules::LoadFromRoot(const pugi::xml_node& root) {
  Clear();
  if (std::strcmp(root.name(), kRootName) != 0) {
    return std::string("The rules XML has the root element \"") + root.name() + "\", not \"" +
           kRootName + "\"";
  }
  for (const pugi::xml_node& node : root.children("rule")) {
    TActionRule* rule = Add(std::make_unique<TActionRule>());
    ReadRule(node, *rule);
    // Each new rule and its six actions get the set's current passphrase, as SetRegistryPSW gives
    // the rules already loaded.
    rule->SetRegistryPSW(FRegPSW);
  }
  return "";
}

std::string TActionRules::SaveToXMLString() const {
  // An empty set gives a root element with no children.
  TXmlElement root{kRootName, {}, "", {}};
  for (const auto& rule : FItems) root.Children.push_back(RuleElement(*rule));
  return XmlElementText(root);
}

}  // namespace kalvex
