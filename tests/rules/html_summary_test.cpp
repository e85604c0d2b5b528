/*
 * Checks the HTML summaries a rule and its actions produce. Each action's link text depends on its
 * kind number and on whether its parameter is empty, and the rule's summary joins its condition
 * lines with the summaries of its active actions. Each test starts from a default TActionRule and
 * changes only what the case needs.
 */
#include <gtest/gtest.h>

#include "rules/action_rule.h"

namespace kalvex {
namespace {

TEST(HtmlSummary, ActionTextDependsOnKindAndParam) {
  struct Case {
    int kind;
    const char* param;
    const char* html;
  };
  // An empty parameter for kinds 2 and 16 drops the bold wrapper and switches the text. Kind 2
  // with a path shows only the file name, and kind 8 drops the program path but keeps its
  // arguments. Kind 32 has no link at all.
  const Case cases[] = {
      {1, "", "<b><a href=\"1\" class=\"CUSTOM\">Show warning</a></b>"},
      {2, "/usr/share/sounds/alarm.wav",
       "<b><a href=\"2\" class=\"CUSTOM\">alarm.wav abspielen</a></b>"},
      {2, "", "<a href=\"2\" class=\"CUSTOM\">Sound abspielen</a>"},
      {4, "http://x/", "<b><a href=\"4\" class=\"CUSTOM\">Launch URL</a></b>"},
      {8, "/usr/bin/notify --now", "<b><a href=\"8\" class=\"CUSTOM\">Launch notify --now</a></b>"},
      {16, "A1B2", "<b><a href=\"16\" class=\"CUSTOM\">Send Mail</a></b>"},
      {16, "", "<a href=\"16\" class=\"CUSTOM\">E-Mail senden</a>"},
      {32, "", "<b>Shutdown computer</b>"},
  };
  TActionRule rule;
  // One rule serves every case, and each case overwrites its action's parameter, so the cases do
  // not depend on their order.
  for (const Case& c : cases) {
    TSmartAction* action = rule.GetActionByType(c.kind);
    action->SetParam(c.param);
    EXPECT_EQ(action->HTMLString(), c.html) << c.kind << " " << c.param;
  }
  // Kind 64 is not one of the rule's six actions, so a freestanding TSmartAction is built, and its
  // summary is expected to be empty.
  TSmartAction other(&rule);
  other.SetActionType(64);
  other.SetParam("x");
  EXPECT_EQ(other.HTMLString(), "");
}

TEST(HtmlSummary, RuleTextJoinsItsParts) {
  TActionRule rule;
  rule.GetActionByType(sa_showwarning)->SetActive(true);
  rule.GetActionByType(sa_shutdown)->SetActive(true);
  EXPECT_EQ(rule.HTMLString(),
            "Wenn \t<b>Warnschwelle</b> oder <b>kritischer Bereich</b> für<br>\t"
            "<b>Zustand</b> oder <b>Leistung</b> oder <b>Temperatur</b> von<br>\t"
            "<b>beliebigem Datenträger</b> erreicht,<br><br>dann \t"
            "<b><a href=\"1\" class=\"CUSTOM\">Show warning</a></b><br>\t"
            "<b>Shutdown computer</b><br>\t");
  // Zero thresholds and categories and an explicit device list switch each condition line to its
  // other form; the expected text keeps two spaces before "von".
  rule.SetThresholds(0);
  rule.SetCategories(0);
  rule.SetDevices({"A_1"});
  rule.GetActionByType(sa_showwarning)->SetActive(false);
  rule.GetActionByType(sa_shutdown)->SetActive(false);
  EXPECT_EQ(rule.HTMLString(),
            "Wenn \t<a href=\"\">Schwellentyp</a> für<br>\t<a href=\"\">Parametertyp</a>  von<br>\t"
            "<b>einem der ausgewählten Datenträgern</b> erreicht,<br><br>dann \t");
}

}  // namespace
}  // namespace kalvex
