/*
 * Checks the in-memory model of rules. It covers the defaults of a new TActionRule and its six
 * fixed actions, position checks in GetAction and TActionRules::Get, what Assign copies, and how a
 * passphrase set on the rule set reaches every rule and action.
 */
#include <gtest/gtest.h>

#include "platform/base/errors.h"
#include "rules/action_rules.h"

namespace kalvex {
namespace {

TEST(RuleModel, NewRuleHasSixInactiveActionsInKindOrder) {
  const TActionRule rule;
  EXPECT_TRUE(rule.Active());
  // A new rule starts with thresholds 3 and categories 7. Reading a rule from XML without these
  // attributes gives -1 instead, as RulesXml.RuleWithoutAttributesTakesTheReadingDefaults shows.
  EXPECT_EQ(rule.Thresholds(), 3);
  EXPECT_EQ(rule.Categories(), 7);
  EXPECT_TRUE(rule.Devices().empty());
  // The kinds are the powers of two from 1 to 32, in this order, each with its German default
  // name.
  const std::pair<int, const char*> expected[] = {
      {1, "Warnung anzeigen"}, {2, "Sound abspielen"}, {4, "URL aufrufen"},
      {8, "Programm starten"}, {16, "E-Mail senden"},  {32, "Computer herunterfahren"}};
  ASSERT_EQ(rule.ActionCount(), 6);
  for (int i = 0; i < 6; ++i) {
    const TSmartAction* a = rule.GetAction(i);
    EXPECT_EQ(a->ActionType(), expected[i].first);
    EXPECT_EQ(a->Name(), expected[i].second);
    EXPECT_FALSE(a->Active());
    EXPECT_EQ(a->Param(), "");
    EXPECT_EQ(a->Rule(), &rule);
    // GetActionByType returns the same object as GetAction at that position. A kind that is not
    // one of the six, such as 3, gives nullptr rather than raising.
    EXPECT_EQ(rule.GetActionByType(expected[i].first), a);
  }
  EXPECT_EQ(rule.GetActionByType(3), nullptr);
}

TEST(RuleModel, ActionPositionOutsideTheListRaises) {
  const TActionRule rule;
  // Both one below the list and one past it raise Exception, and the message carries the index
  // that was given.
  for (int index : {-1, 6}) {
    try {
      rule.GetAction(index);
      FAIL() << index;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
  TActionRules rules;
  // An empty set has no position 0, so Get(0) raises as well.
  EXPECT_THROW(rules.Get(0), Exception);
}

TEST(RuleModel, AssignCopiesSettingsAndActionsButNotAlarmDataOrPassphrase) {
  TActionRule source;
  source.SetName("EMail");
  source.SetActive(false);
  source.SetThresholds(2);
  source.SetCategories(1);
  source.SetDevices({"A_1"});
  source.SetModel("M");
  source.SetRegistryPSW("source secret");
  source.GetAction(4)->SetActive(true);
  source.GetAction(4)->SetParam("ABCD");
  source.GetAction(4)->SetParsedParam("parsed");

  TActionRule target;
  target.SetRegistryPSW("own secret");
  // Assign takes the name, active flag, thresholds, categories, devices and each action's active
  // flag and parameter. It leaves out the model and the parsed parameter, keeps the target's own
  // passphrase, and points the copied actions back at the target.
  target.Assign(source);
  EXPECT_EQ(target.Name(), "EMail");
  EXPECT_FALSE(target.Active());
  EXPECT_EQ(target.Thresholds(), 2);
  EXPECT_EQ(target.Categories(), 1);
  EXPECT_EQ(target.Devices(), std::vector<std::string>{"A_1"});
  EXPECT_EQ(target.Model(), "");
  EXPECT_EQ(target.RegistryPSW(), "own secret");
  ASSERT_EQ(target.ActionCount(), 6);
  const TSmartAction* copied = target.GetAction(4);
  EXPECT_EQ(copied->Rule(), &target);
  EXPECT_TRUE(copied->Active());
  EXPECT_EQ(copied->Param(), "ABCD");
  EXPECT_EQ(copied->Name(), "E-Mail senden");
  EXPECT_EQ(copied->ParsedParam(), "");
  EXPECT_EQ(copied->RegistryPSW(), "");
}

TEST(RuleModel, PassphraseReachesEveryRuleAndAction) {
  TActionRules rules;
  rules.Add(std::make_unique<TActionRule>());
  rules.Add(std::make_unique<TActionRule>());
  rules.SetRegistryPSW("pw");
  for (int r = 0; r < rules.Count(); ++r) {
    EXPECT_EQ(rules.Get(r)->RegistryPSW(), "pw");
    // Each rule holds exactly six actions, so the inner loop covers all of them.
    for (int a = 0; a < 6; ++a) EXPECT_EQ(rules.Get(r)->GetAction(a)->RegistryPSW(), "pw");
  }
}

}  // namespace
}  // namespace kalvex
