/*
 * Drives TActionRule::Execute against a RecordingPlatform and checks what each kind of action asks
 * of it: session messages, process starts, URL requests, SMTP calls and shutdown requests. The
 * fixture gives every test the same rule values and three sessions, one of them without a user
 * name. Activate switches an action on with a raw parameter that Execute expands. SendEmailTest
 * turns an e-mail record written as text into the enciphered parameter the action reads.
 * UnreachedReports swaps the platform's report hook to collect what Execute says about alarms
 * nobody received.
 */
#include <gtest/gtest.h>

#include <utility>

#include "platform/base/debug_output.h"
#include "platform/text/format_settings.h"
#include "recording_platform.h"
#include "rules/action_rule.h"
#include "rules/email_settings.h"

namespace kalvex {
namespace {

using Start = RecordingProcesses::Start;

class ActionExecuteTest : public ::testing::Test {
 protected:
  ActionExecuteTest() {
    // Default format settings make the health of 0.5 appear as 50.00 wherever {HEALTH} is
    // expanded.
    SetFormatSettings(TFormatSettings{});
    // Session 0 has no user name: warnings still go to it, but per-user process starts skip it and
    // reach only anna and ben.
    platform_.Sessions->Sessions = {
        {0, "", "", ""}, {1, "anna", "pts/1", ""}, {2, "ben", ":0", ":0"}};
    rule_.SetModel("WDC");
    rule_.SetSerial("S1");
    rule_.SetHealth(0.5);
    rule_.SetPerformance(1);
    rule_.SetTemperature(50);
    rule_.SetWarningText("HEALTH CRITICAL");
    // The e-mail parameter is deciphered with this value, so enciphering with the same passphrase
    // makes it readable; a test replaces it to see a mismatch refused.
    rule_.SetRegistryPSW(std::string(kEmailSettingsPassphrase));
  }

  TSmartAction* Activate(int kind, const std::string& param) {
    TSmartAction* action = rule_.GetActionByType(kind);
    action->SetActive(true);
    action->SetParam(param);
    return action;
  }

  RecordingPlatform platform_;
  TActionRule rule_;
};

TEST_F(ActionExecuteTest, OnlyActiveActionsRunWithTheirExpandedParameter) {
  Activate(sa_showwarning, "{DEVICE}: {WARNINGTEXT}");
  TSmartAction* inactive = rule_.GetActionByType(sa_launchprogram);
  inactive->SetParam("/bin/true {DEVICE}");
  // A parsed parameter set beforehand shows whether Execute touched this inactive action at all.
  inactive->SetParsedParam("earlier");
  rule_.Execute(false);
  EXPECT_EQ(rule_.GetActionByType(sa_showwarning)->ParsedParam(), "WDC: HEALTH CRITICAL");
  EXPECT_EQ(inactive->ParsedParam(), "earlier");
  EXPECT_TRUE(platform_.Processes->Starts.empty());
}

TEST_F(ActionExecuteTest, WarningGoesToEverySessionWithTheTitle) {
  Activate(sa_showwarning, "Drive {DEVICE} failing");
  rule_.Execute(false);
  ASSERT_EQ(platform_.Sessions->Sent.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(platform_.Sessions->Sent[i].SessionId, i);
    EXPECT_EQ(platform_.Sessions->Sent[i].Title, "S.M.A.R.T Monitor");
    EXPECT_EQ(platform_.Sessions->Sent[i].Text, "Drive WDC failing");
  }
  platform_.Sessions->Sent.clear();
  // Once the session list cannot be read, the warning is sent to no session.
  platform_.Sessions->Fails = true;
  rule_.Execute(false);
  EXPECT_TRUE(platform_.Sessions->Sent.empty());
}

TEST_F(ActionExecuteTest, ProcessKindsStartDirectlyInTestModeAndPerUserOtherwise) {
  struct Case {
    int kind;
    std::string param;
    bool testmode;
    std::vector<Start> starts;
  };
  // The sound command quotes the player and the file, escaping the file's own quotes with
  // backslashes, and leaves {DEVICE} unexpanded, unlike the program and URL cases.
  const std::string sound = "\"/opt/kalvex/tonerun\" \"/snd/{DEVICE} \\\"a\\\".wav\"";
  const Case cases[] = {
      {sa_launchprogram, "/bin/notify {DEVICE}", true, {{"", "/bin/notify WDC"}}},
      {sa_launchprogram,
       "/bin/notify {DEVICE}",
       false,
       {{"anna", "/bin/notify WDC"}, {"ben", "/bin/notify WDC"}}},
      {sa_playsound, "/snd/{DEVICE} \"a\".wav", true, {{"", sound}}},
      {sa_playsound, "/snd/{DEVICE} \"a\".wav", false, {{"anna", sound}, {"ben", sound}}},
      {sa_launchurl,
       "http://h/?d={DEVICE}&x='1'",
       true,
       {{"", "xdg-open \"http://h/?d=WDC&x='1'\""}}},
  };
  for (const Case& c : cases) {
    // A fresh rule per case keeps one case's actions from running in the next.
    TActionRule rule;
    rule.SetModel("WDC");
    TSmartAction* action = rule.GetActionByType(c.kind);
    action->SetActive(true);
    action->SetParam(c.param);
    platform_.Processes->Starts.clear();
    rule.Execute(c.testmode);
    EXPECT_EQ(platform_.Processes->Starts, c.starts) << c.kind << " " << c.testmode;
  }
}

// The reports of message, sound and program alarms that reached nobody.
class UnreachedReports {
 public:
  UnreachedReports() {
    TActionPlatform p = CurrentActionPlatform();
    // Only the report hook is replaced; every other part of the current platform stays in place.
    p.ReportUnreached = [this](const std::string& text) { lines_.push_back(text); };
    SetActionPlatform(std::move(p));
  }
  // Returns the reports gathered since the last call and leaves the list empty.
  std::vector<std::string> Take() { return std::exchange(lines_, {}); }

 private:
  std::vector<std::string> lines_;
};

TEST_F(ActionExecuteTest, AlarmsThatReachNobodySaySoOncePerRuleAndKind) {
  UnreachedReports reports;
  // The escape byte in the name appears as ^[ in every report, as prefix shows.
  rule_.SetName("Poor \x1b[2Jhealth");
  Activate(sa_showwarning, "HEALTH POOR");
  Activate(sa_launchprogram, "/bin/notify");
  Activate(sa_playsound, "/snd/a.wav");
  const auto fires = [&](int times) {
    for (int i = 0; i < times; ++i) rule_.Execute(false);
    return reports.Take();
  };
  const std::string prefix = "rule \"Poor ^[[2Jhealth\" reached nobody: ";
  const std::string from = " (sessions from the test).";
  std::vector<TerminalSession> loggedIn = platform_.Sessions->Sessions;
  platform_.Sessions->Sessions.clear();
  // Three runs with no sessions give one report per kind, in the order message, sound, program,
  // not three each.
  EXPECT_EQ(fires(3), (std::vector<std::string>{
                          "The message alarm of " + prefix + "no one is logged in" + from,
                          "The sound alarm of " + prefix + "no one is logged in" + from,
                          "The program alarm of " + prefix + "no one is logged in" + from}));
  // Reaching someone ends the series; the next time nobody is reached is told again.
  platform_.Sessions->Sessions = loggedIn;
  EXPECT_EQ(fires(2), std::vector<std::string>{});
  platform_.Sessions->Receives = false;
  platform_.Processes->Refuses = true;
  // With sessions that receive nothing and processes that are refused, the reason now counts the 3
  // sessions tried.
  EXPECT_EQ(fires(2),
            (std::vector<std::string>{
                "The message alarm of " + prefix +
                    "none of the 3 sessions has a session bus or a terminal to show it on" + from,
                "The sound alarm of " + prefix +
                    "it could not be started in any of the 3 sessions" + from,
                "The program alarm of " + prefix +
                    "it could not be started in any of the 3 sessions" + from}));
  // Another rule is a series of its own.
  platform_.Sessions->Fails = true;
  // Renaming the rule starts a new series although the previous one never reached anyone.
  rule_.SetName("Hot");
  EXPECT_EQ(fires(2),
            (std::vector<std::string>{
                "The message alarm of rule \"Hot\" reached nobody: the session list cannot be "
                "read" +
                    from,
                "The sound alarm of rule \"Hot\" reached nobody: the session list cannot be "
                "read" +
                    from,
                "The program alarm of rule \"Hot\" reached nobody: the session list cannot be "
                "read" +
                    from}));
}

TEST_F(ActionExecuteTest, UrlIsRequestedEncodedAndFailuresGoToTheDebugOutput) {
  Activate(sa_launchurl, "http://host:8080/a b/{DEVICE}%.php?q=1+2 {HEALTH}");
  rule_.Execute(false);
  ASSERT_EQ(platform_.Urls->Requests.size(), 1u);
  // Blanks become %20, the literal % becomes %25, + is kept, and {HEALTH} becomes 50.00.
  EXPECT_EQ(platform_.Urls->Requests[0], "http://host:8080/a%20b/WDC%25.php?q=1+2%2050.00");
  EXPECT_EQ(platform_.Urls->ConnectTimeouts[0], 5000);
  // Outside test mode the URL goes to the platform's URL requester, not to a started xdg-open.
  EXPECT_TRUE(platform_.Processes->Starts.empty());

  platform_.Urls->FailWith = "HTTP/1.1 404 Not Found";
  DebugOutputCapture capture;
  rule_.Execute(false);
  // The failure text follows the LaunchURL tag with no separator.
  EXPECT_EQ(capture.Lines(), std::vector<std::string>{"LaunchURLHTTP/1.1 404 Not Found"});
}

class SendEmailTest : public ActionExecuteTest {
 protected:
  // Parsing the record first lets cases be written as text while the parameter is built the way
  // the action reads it.
  std::string Enciphered(const std::string& xml) {
    TEmailSettings s;
    EXPECT_TRUE(EmailSettingsFromXml(xml, s)) << xml;
    return EncipherEmailSettings(s, kEmailSettingsPassphrase);
  }
};

TEST_F(SendEmailTest, SendsTheRecordsMessageWithExpandedBodyOnly) {
  TEmailSettings s;
  s.Server = "smtp.local";
  s.Port = 2525;
  s.Auth = true;
  s.User = "u";
  s.Psw = "p";
  s.Sender = "from@x";
  s.To = "a@x,b@x";
  s.Subject = "{DATE} {DEVICE}";
  s.Text = "{DEVICE} at {HEALTH} %";
  Activate(sa_sendemail, EncipherEmailSettings(s, kEmailSettingsPassphrase));
  rule_.Execute(false);
  EXPECT_EQ(platform_.Smtp->Calls,
            (std::vector<std::string>{"Connect smtp.local:2525 2000/2000", "Authenticate u/p",
                                      "Send", "Disconnect"}));
  ASSERT_EQ(platform_.Smtp->Messages.size(), 1u);
  const MailMessage& m = platform_.Smtp->Messages[0];
  EXPECT_EQ(m.Sender, "from@x");
  EXPECT_EQ(m.Recipients, "a@x,b@x");
  // The subject keeps its placeholders; only the body is expanded.
  EXPECT_EQ(m.Subject, "{DATE} {DEVICE}");
  EXPECT_EQ(m.Body, "WDC at 50.00 %");
}

TEST_F(SendEmailTest, RecordDefaultsReachTheClient) {
  struct Case {
    const char* record;
    std::vector<std::string> calls;
  };
  // With only Server given, Port reads as -1 and shows as 65535 in Connect, and Auth defaults to
  // on, so Authenticate runs with an empty user and password. Auth="0" drops the Authenticate call
  // even when a user is given.
  const Case cases[] = {
      {"<emailsettings Server=\"h\"/>",
       {"Connect h:65535 2000/2000", "Authenticate /", "Send", "Disconnect"}},
      {"<emailsettings Server=\"h\" Port=\"25\" Auth=\"0\" User=\"u\"/>",
       {"Connect h:25 2000/2000", "Send", "Disconnect"}},
  };
  for (const Case& c : cases) {
    platform_.Smtp->Calls.clear();
    Activate(sa_sendemail, Enciphered(c.record));
    rule_.Execute(false);
    EXPECT_EQ(platform_.Smtp->Calls, c.calls) << c.record;
  }
}

TEST_F(SendEmailTest, UnreadableParameterSendsNothing) {
  const std::string hex = Enciphered("<emailsettings Server=\"h\"/>");
  // Refused forms: an empty parameter, the valid hex split by a blank, and text that is not hex.
  const std::string params[] = {"", hex.substr(0, 4) + " " + hex.substr(4), "XYZ"};
  for (const std::string& param : params) {
    Activate(sa_sendemail, param);
    rule_.Execute(false);
    EXPECT_TRUE(platform_.Smtp->Calls.empty()) << param;
  }
  Activate(sa_sendemail, hex);
  // Valid hex under a different key also sends nothing.
  rule_.SetRegistryPSW(std::string(40, 'k'));
  rule_.Execute(false);
  EXPECT_TRUE(platform_.Smtp->Calls.empty());
}

TEST_F(SendEmailTest, LowerCaseParameterSendsLikeUpperCase) {
  std::string hex = Enciphered("<emailsettings Server=\"h\" Auth=\"0\"/>");
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  Activate(sa_sendemail, hex);
  rule_.Execute(false);
  // Three calls, since Auth="0" leaves out Authenticate.
  EXPECT_EQ(platform_.Smtp->Calls.size(), 3u);
}

TEST_F(ActionExecuteTest, ShutdownIsRequestedAfterTheMail) {
  Activate(sa_sendemail, EncipherEmailSettings(TEmailSettings{}, kEmailSettingsPassphrase));
  Activate(sa_shutdown, "");
  // The mail fails at Connect, yet the shutdown is still requested.
  platform_.Smtp->ConnectFails = true;
  rule_.Execute(false);
  EXPECT_FALSE(platform_.Smtp->Calls.empty());
  ASSERT_EQ(platform_.Shutdown->Requests.size(), 1u);
  const auto& r = platform_.Shutdown->Requests[0];
  EXPECT_EQ(r.Message,
            "The computer will be shutdown because S.M.A.R.T monitoring has raised an alarm");
  EXPECT_EQ(r.DelaySeconds, 30);
  EXPECT_TRUE(r.ForceAppsClosed);
  EXPECT_FALSE(r.Reboot);
}

TEST(ActionExecuteWithoutPlatform, ActionsOnlyWriteADiagnosticLine) {
  // With an empty platform each active action only writes to the debug output; the test expects
  // six lines for this rule.
  SetActionPlatform(TActionPlatform{});
  TActionRule rule;
  for (int i = 0; i < rule.ActionCount(); ++i) {
    rule.GetAction(i)->SetActive(true);
    rule.GetAction(i)->SetParam("x");
  }
  rule.GetActionByType(sa_sendemail)
      ->SetParam(EncipherEmailSettings(TEmailSettings{}, kEmailSettingsPassphrase));
  rule.SetRegistryPSW(std::string(kEmailSettingsPassphrase));
  DebugOutputCapture capture;
  rule.Execute(false);
  EXPECT_EQ(capture.Lines().size(), 6u);
}

}  // namespace
}  // namespace kalvex
