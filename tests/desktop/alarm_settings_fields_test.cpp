// The alarm settings dialog's decisions: reading a rule set into the fields, the
// OK checks, and the four rules it builds.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "alarm_settings_samples.h"
#include "desktop/alarm_settings_fields.h"
#include "desktop/global_config_main.h"
#include "desktop/settings_service_check.h"
#include "desktop/shell_helpers.h"
#include "desktop_test_support.h"
#include "fake_kalvex_svc.h"
#include "platform/base/errors.h"
#include "platform/system/dec_cipher.h"
#include "platform/system/process_start.h"

namespace kalvex {
namespace {

using test::EveryFieldSet;
using test::ExpectSameFields;
using test::kHostile;

// The fields a dialog shows for a rules document.
TAlarmSettingsFields Read(const std::string& xml) {
  TActionRules rules;
  rules.LoadFromXMLString(xml);
  TAlarmSettingsFields fields = InitialAlarmSettings();
  ReadAlarmRules(rules, fields);
  return fields;
}

std::string Written(const TAlarmSettingsFields& fields) {
  TActionRules rules;
  BuildAlarmRules(fields, rules);
  return rules.SaveToXMLString();
}

TEST(AlarmSettingsFields, EveryFieldSurvivesTheRulesDocument) {
  for (const std::string& text : {std::string("plain"), kHostile}) {
    const TAlarmSettingsFields set = EveryFieldSet(text);
    ExpectSameFields(Read(Written(set)), set);
  }
}

TEST(AlarmSettingsFields, FourRulesOneActiveActionEach) {
  TAlarmSettingsFields fields = EveryFieldSet("x");
  fields.EMail = {};
  TActionRules rules;
  BuildAlarmRules(fields, rules);
  ASSERT_EQ(rules.Count(), 4);
  const struct {
    const char* name;
    int type, thresholds;
  } expected[] = {{"Message", sa_showwarning, 1},
                  {"EMail", sa_sendemail, 0},
                  {"App", sa_launchprogram, 3},
                  {"Shutdown", sa_shutdown, 1}};
  for (int r = 0; r < 4; ++r) {
    const TActionRule& rule = *rules.Get(r);
    EXPECT_EQ(rule.Name(), expected[r].name);
    EXPECT_EQ(rule.Thresholds(), expected[r].thresholds);
    EXPECT_EQ(rule.Categories(), 7);
    EXPECT_TRUE(rule.Devices().empty());
    EXPECT_EQ(rule.Active(), expected[r].thresholds != 0) << expected[r].name;
    for (int a = 0; a < rule.ActionCount(); ++a) {
      const TSmartAction& action = *rule.GetAction(a);
      const bool own = action.ActionType() == expected[r].type;
      EXPECT_EQ(action.Active(), own && rule.Active()) << expected[r].name << a;
      if (!own || action.ActionType() == sa_shutdown) {
        EXPECT_EQ(action.Param(), "");
      }
    }
  }
  // The e-mail settings are written even with both e-mail boxes off.
  EXPECT_NE(rules.Get(1)->GetActionByType(sa_sendemail)->Param(), "");
  EXPECT_EQ(rules.Get(2)->GetActionByType(sa_launchprogram)->Param(), "/opt/x");
}

TEST(AlarmSettingsFields, EmailParamIsTheEncipheredRecordInFieldOrder) {
  TEmailSettings mail;
  const std::string param = AlarmMailParam(EveryFieldSet("y").Mail);
  ASSERT_TRUE(DecipherEmailSettings(param, kEmailSettingsPassphrase, mail));
  EXPECT_EQ(mail.Server, "smtp y");
  EXPECT_EQ(mail.Port, 2525);
  EXPECT_EQ(EmailSettingsToXml(mail),
            "<emailsettings Server=\"smtp y\" Port=\"2525\" Auth=\"-1\" User=\"user y\" "
            "Psw=\"psw y\" Sender=\"from@y\" To=\"to@y\" Subject=\"subject y\">body y"
            "</emailsettings>\r\n");
}

TEST(AlarmSettingsFields, ForeignOrEmptyDocumentLeavesTheInitialFields) {
  for (const std::string& xml :
       {std::string(""), std::string("<rizoduzurorirules/>"),
        std::string("<Other><rule name=\"x\"/></Other>"), std::string("not xml <")}) {
    const TAlarmSettingsFields fields = Read(xml);
    ExpectSameFields(fields, InitialAlarmSettings());
    EXPECT_EQ(fields.Mail.Port, 25) << xml;
    EXPECT_FALSE(fields.Mail.Auth) << xml;
    EXPECT_EQ(fields.Mail.Subject, "TELMORA KALVEX Warning");
  }
}

TEST(AlarmSettingsFields, ShutdownBoxesFollowTheLastRule) {
  TActionRules rules;
  BuildAlarmRules(EveryFieldSet("z"), rules);  // shutdown on warning only
  auto extra = std::make_unique<TActionRule>();
  extra->SetName("Someone else's");
  extra->SetThresholds(2);
  rules.Add(std::move(extra));
  const TAlarmSettingsFields fields = Read(rules.SaveToXMLString());
  EXPECT_EQ(fields.Shutdown.Bits(), 2);
  EXPECT_EQ(fields.App.Bits(), 3);  // the extra rule's empty program changes nothing
}

TEST(AlarmSettingsFields, EmptyTextsLeaveTheirBoxesOff) {
  TAlarmSettingsFields set = EveryFieldSet("w");
  set.MessageText.clear();
  set.FileName.clear();
  const TAlarmSettingsFields fields = Read(Written(set));
  EXPECT_EQ(fields.Message.Bits(), 0);
  EXPECT_EQ(fields.App.Bits(), 0);
  EXPECT_EQ(fields.EMail.Bits(), 2);
}

// A rules document whose e-mail action carries `param`.
std::string WithMailParam(const std::string& param) {
  TActionRules rules;
  BuildAlarmRules(EveryFieldSet("v"), rules);
  rules.Get(1)->GetActionByType(sa_sendemail)->SetParam(param);
  return rules.SaveToXMLString();
}

TEST(AlarmSettingsFields, StoredEmailSettingsWithoutPortOrAuth) {
  const std::string record = "<emailsettings Server=\"s\">text</emailsettings>";
  const TAlarmSettingsFields fields =
      Read(WithMailParam(BytesToHex(DecEncipher(kEmailSettingsPassphrase, record))));
  EXPECT_EQ(fields.Mail.Server, "s");
  EXPECT_EQ(fields.Mail.Port, -1);
  EXPECT_TRUE(fields.Mail.Auth);
  EXPECT_EQ(fields.Mail.Subject, "");
  EXPECT_EQ(fields.Mail.Text, "text");
}

TEST(AlarmSettingsFields, UnreadableEmailSettingsRaiseAfterWhatCameBefore) {
  TActionRules rules;
  rules.LoadFromXMLString(WithMailParam("not hexadecimal"));
  TAlarmSettingsFields fields = InitialAlarmSettings();
  EXPECT_THROW(ReadAlarmRules(rules, fields), Exception);
  EXPECT_EQ(fields.MessageText, "message v");  // the rule before it was read
  EXPECT_EQ(fields.EMail.Bits(), 2);
  EXPECT_EQ(fields.FileName, "");  // the rules after it were not
}

TEST(AlarmSettingsFields, DefaultTextsAndDefaults) {
  EXPECT_EQ(DefaultAlarmText(),
            "TELMORA KALVEX has triggered an alarm at {DATE} {TIME}!\r\n\r\nDevice: {DEVICE}\r\n"
            "Serial: {SERIALNUMBER}\r\n\r\nWarning: {WARNINGTEXT}\r\n\r\nDetails:\r\n---------\r\n"
            "Health: {HEALTH} %\r\nPerformance: {PERFORMANCE} %\r\nTemperature: {TEMPERATURE} "
            "\u00B0C");
  EXPECT_EQ(DefaultMailSubject(), "TELMORA KALVEX Warning");
  const TAlarmSettingsFields d = DefaultAlarmSettings();
  EXPECT_EQ(d.Thresholds, (std::array<int32_t, 6>{70, 40, 70, 40, 55, 70}));
  EXPECT_EQ(d.Message.Bits(), 3);
  EXPECT_EQ(d.EMail.Bits(), 0);
  EXPECT_EQ(d.App.Bits(), 0);
  EXPECT_EQ(d.Shutdown.Bits(), 2);
  EXPECT_EQ(d.MessageText, DefaultAlarmText());
  EXPECT_EQ(d.Mail.Text, DefaultAlarmText());
  EXPECT_EQ(d.Mail.Port, 25);
  EXPECT_EQ(d.Mail.Server, "");
}

TEST(AlarmSettingsFields, OkChecksInTheirOrder) {
  using F = TAlarmSettingsFields;
  const struct {
    const char* what;
    void (*change)(F&);
    bool close;
    const char* message;
  } cases[] = {
      {"all well", [](F&) {}, true, ""},
      {"e-mail off accepts empty e-mail fields",
       [](F& f) { f.EMail = {}, f.Mail = BlankMailFields(); }, true, ""},
      {"no server", [](F& f) { f.Mail.Server.clear(); }, false, "Please enter E-Mail Server URL!"},
      {"no user", [](F& f) { f.Mail.User.clear(); }, false,
       "Please enter login data for SMTP Authentication!"},
      {"no password", [](F& f) { f.Mail.Psw.clear(); }, false,
       "Please enter login data for SMTP Authentication!"},
      {"no login needed", [](F& f) { f.Mail.Auth = false, f.Mail.User.clear(); }, true, ""},
      {"sender", [](F& f) { f.Mail.Sender = "kalvex"; }, false,
       "Sender E-Mail Adresse seems to be invalid!"},
      {"receiver", [](F& f) { f.Mail.To = "admin"; }, false,
       "Receiver E-Mail Adresse seems to be invalid!"},
      {"\"@\" anywhere passes", [](F& f) { f.Mail.Sender = "@", f.Mail.To = "x@"; }, true, ""},
      {"subject", [](F& f) { f.Mail.Subject.clear(); }, false, "Please enter an email subject!"},
      {"mail text", [](F& f) { f.Mail.Text.clear(); }, false,
       "Please enter text or click \"Default\" to use the default warning text."},
      {"first failing check wins",
       [](F& f) { f.Mail.Server.clear(), f.Mail.Subject.clear(), f.FileName.clear(); }, false,
       "Please enter E-Mail Server URL!"},
      {"program", [](F& f) { f.FileName = "missing"; }, false,
       "The application seems not to exist. Make sure you select an existing executable file!"},
      {"program off", [](F& f) { f.App = {}, f.FileName.clear(); }, true, ""},
      {"empty message text warns and closes", [](F& f) { f.MessageText.clear(); }, true,
       "Please enter a warning text!"},
      {"message off", [](F& f) { f.Message = {}, f.MessageText.clear(); }, true, ""},
  };
  for (const auto& c : cases) {
    F fields = EveryFieldSet("c");
    c.change(fields);
    const TAlarmOkCheck check =
        CheckAlarmSettings(fields, [](const std::string& name) { return name == "/opt/c"; });
    EXPECT_EQ(check.Close, c.close) << c.what;
    EXPECT_EQ(check.Message, c.message) << c.what;
  }
}

// HOME set for one test and restored after it.
class ScopedHome {
 public:
  explicit ScopedHome(const std::string& home) {
    if (const char* old = getenv("HOME")) old_ = old;
    setenv("HOME", home.c_str(), 1);
  }
  ~ScopedHome() { old_ ? setenv("HOME", old_->c_str(), 1) : unsetenv("HOME"); }

 private:
  std::optional<std::string> old_;
};

TEST(AlarmSettingsFields, ProgramLineIsAcceptedExactlyWhenTheServiceStartsIt) {
  test::TempFolder folder;
  const std::string dir = folder.Path();
  std::filesystem::create_directory(dir + "my tools");
  std::filesystem::create_directory(dir + "tool.exe");
  for (const char* name : {"my tools/alarm.sh", "run.sh", "plain.sh"}) {
    std::ofstream(dir + name) << "#!/bin/sh\nexit 0\n";
  }
  std::filesystem::permissions(dir + "my tools/alarm.sh", std::filesystem::perms::owner_all);
  std::filesystem::permissions(dir + "run.sh", std::filesystem::perms::owner_all);
  ScopedHome home(dir);
  const struct {
    std::string line;
    bool accepted;
  } cases[] = {
      {"\"" + dir + "my tools/alarm.sh\"", true},
      {"'" + dir + "my tools/alarm.sh' --level \"{HEALTH} %\"", true},
      {dir + "my\\ tools/alarm.sh", true},
      {dir + "my tools/alarm.sh", false},  // splits at the blank
      {" " + dir + "run.sh -t kalvex drive failing ", true},
      {"$HOME/run.sh", false},  // no expansion
      {"${HOME}/run.sh", false},
      {dir + "plain.sh", false},  // no execute permission
      {dir + "tool.exe", false},  // a folder
      {dir + "missing", false},
      {"\"" + dir + "run.sh", false},  // an open quote
      {"sh", false},                   // a bare name is not searched for
      {"", false},
  };
  PosixProcessStarter service;
  for (const auto& c : cases) {
    EXPECT_EQ(AlarmProgramExists(c.line), c.accepted) << c.line;
    if (c.line != "sh") {
      EXPECT_EQ(service.StartDirect(c.line), c.accepted) << c.line;
    }
  }
}

TEST(AlarmSettingsFields, BrowsedProgramIsQuotedForTheSplitter) {
  test::TempFolder folder;
  for (const std::string name : {"my tools", "it's \"here\"", "back\\slash $HOME"}) {
    const std::string program = folder.Path() + name;
    std::ofstream(program) << "#!/bin/sh\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string line = ProgramCommandLine(program);
    EXPECT_TRUE(AlarmProgramExists(line)) << line;
    EXPECT_EQ(SplitCommandLine(line), (std::vector<std::string>{program})) << line;
  }
}

class AlarmSettingsService : public ::testing::Test {
 protected:
  void SetUp() override { CreateGlobalConfig(); }
  void TearDown() override { ReleaseGlobalConfig(); }
  test::ScopedDesktopHome home_;
  test::FakeService service_;
  test::ScopedFakeService fake_{service_};
};

TEST_F(AlarmSettingsService, ApplySendsThresholdsInOrderThenTheRules) {
  service_.rules = "<RizodUzuroriRules><rule name=\"old\"/></RizodUzuroriRules>";
  TActionRules rules;
  TAlarmSettingsFields fields = InitialAlarmSettings();
  LoadAlarmSettings(rules, fields);
  EXPECT_EQ(rules.Count(), 1);
  EXPECT_EQ(fields.Thresholds, (std::array<int32_t, 6>{70, 40, 60, 30, 50, 60}));
  service_.calls.clear();
  ApplyAlarmSettings(EveryFieldSet("a"), rules);
  std::vector<std::string> expected(6, "SetThreshold");
  expected.push_back("SaveRuleXML");
  EXPECT_EQ(service_.calls, expected);
  // (category, type, value): health, performance, temperature; warning before critical.
  const std::vector<std::array<int32_t, 3>> thresholds = {
      {0, 0, 81}, {0, 1, 52}, {1, 0, 73}, {1, 1, 44}, {2, 0, 45}, {2, 1, 66}};
  EXPECT_EQ(service_.thresholdsSent, thresholds);
  EXPECT_EQ(service_.rules, Written(EveryFieldSet("a")));
}

TEST_F(AlarmSettingsService, RefusedUserChangesNothing) {
  service_.failures["SetThreshold"] = E_ACCESSDENIED;
  TActionRules rules;
  EXPECT_THROW(ApplyAlarmSettings(EveryFieldSet("r"), rules), EOleException);
  EXPECT_EQ(service_.Count("SaveRuleXML"), 0);
}

// A service that drops the connection during a read has given no values either:
// loading raises and leaves the fields as they were.
TEST_F(AlarmSettingsService, DroppedReadRaisesUnreachable) {
  for (const char* method : {"LoadRuleXML", "GetThreshold"}) {
    service_.failures = {{method, RPC_E_DISCONNECTED}};
    TActionRules rules;
    TAlarmSettingsFields fields = InitialAlarmSettings();
    fields.Thresholds = {1, 2, 3, 4, 5, 6};
    try {
      LoadAlarmSettings(rules, fields);
      ADD_FAILURE() << "loaded with " << method << " dropped";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), ServiceUnreachableText()) << method;
    }
    EXPECT_EQ(fields.Thresholds, (std::array<int32_t, 6>{1, 2, 3, 4, 5, 6})) << method;
  }
}

// Without a service there are no thresholds to show: loading raises instead of
// giving zeros and an empty rule set; writes still do nothing.
TEST(AlarmSettingsUnreachable, LoadRaisesAndWritesDoNothing) {
  test::ScopedDesktopHome home;
  test::FakeService service;
  test::ScopedFakeService refusing(service, true);
  CreateGlobalConfig();
  TActionRules rules;
  TAlarmSettingsFields fields = InitialAlarmSettings();
  fields.Thresholds = {1, 2, 3, 4, 5, 6};
  try {
    LoadAlarmSettings(rules, fields);
    ADD_FAILURE() << "loaded without a service";
  } catch (const Exception& e) {
    EXPECT_EQ(e.what(), ServiceUnreachableText());
  }
  EXPECT_EQ(fields.Thresholds, (std::array<int32_t, 6>{1, 2, 3, 4, 5, 6}));
  ApplyAlarmSettings(fields, rules);  // the writes do nothing
  ReleaseGlobalConfig();
}

}  // namespace
}  // namespace kalvex
