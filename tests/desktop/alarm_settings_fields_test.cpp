// The alarm settings dialog's decisions: reading a rule set into the fields, the
// OK checks, and the four rules it builds.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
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
  // Starts from the initial fields, so any field the document does not reach keeps its initial
  // value; the success result of ReadAlarmRules is ignored here.
  TActionRules rules;
  rules.LoadFromXMLString(xml);
  TAlarmSettingsFields fields = InitialAlarmSettings();
  ReadAlarmRules(rules, fields);
  return fields;
}

// Builds the rules into an empty rule set, so the document holds only the rules made from
// `fields`.
std::string Written(const TAlarmSettingsFields& fields) {
  TActionRules rules;
  BuildAlarmRules(fields, rules);
  return rules.SaveToXMLString();
}

// Both a plain text and the hostile text must come back field for field after writing and reading
// the rules document.
TEST(AlarmSettingsFields, EveryFieldSurvivesTheRulesDocument) {
  for (const std::string& text : {std::string("plain"), kHostile}) {
    const TAlarmSettingsFields set = EveryFieldSet(text);
    ExpectSameFields(Read(Written(set)), set);
  }
}

// With both e-mail boxes off the e-mail rule gets threshold bits 0; Message {true, false} gives 1
// and App {true, true} gives 3, so the first box is bit value 1 and the second is 2.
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
    // Every rule carries the same categories mask 7 and an empty device list, whichever boxes are
    // ticked.
    EXPECT_EQ(rule.Categories(), 7);
    EXPECT_TRUE(rule.Devices().empty());
    // A rule is active exactly when at least one of its threshold bits is set, so the e-mail rule
    // here is inactive.
    EXPECT_EQ(rule.Active(), expected[r].thresholds != 0) << expected[r].name;
    for (int a = 0; a < rule.ActionCount(); ++a) {
      const TSmartAction& action = *rule.GetAction(a);
      const bool own = action.ActionType() == expected[r].type;
      // A rule holds actions of several types; only the action of the rule's own type is active,
      // and only when the rule is. The foreign actions and the shutdown action have an empty
      // parameter.
      EXPECT_EQ(action.Active(), own && rule.Active()) << expected[r].name << a;
      if (!own || action.ActionType() == sa_shutdown) {
        EXPECT_EQ(action.Param(), "");
      }
    }
  }
  // The e-mail settings are written even with both e-mail boxes off.
  EXPECT_NE(rules.Get(1)->GetActionByType(sa_sendemail)->Param(), "");
  // The program line is stored exactly as typed in FileName.
  EXPECT_EQ(rules.Get(2)->GetActionByType(sa_launchprogram)->Param(), "/opt/x");
}

// The e-mail parameter deciphers with kEmailSettingsPassphrase into attributes in the order
// Server, Port, Auth, User, Psw, Sender, To, Subject, with the body text as element content. Auth
// true is written as "-1" and the record ends with CRLF.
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

// An empty text, a root spelled differently from the rules root the service test stores, a foreign
// root holding a rule, and malformed XML all leave the initial fields: port 25, no authentication
// and the default subject.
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
  // EveryFieldSet sets Shutdown to {true, false}, which is threshold bits 1.
  BuildAlarmRules(EveryFieldSet("z"), rules);  // shutdown on warning only
  auto extra = std::make_unique<TActionRule>();
  extra->SetName("Someone else's");
  extra->SetThresholds(2);
  rules.Add(std::move(extra));
  const TAlarmSettingsFields fields = Read(rules.SaveToXMLString());
  // Rules are read in order, so the appended rule's thresholds 2 override the shutdown rule's 1 on
  // the Shutdown boxes.
  EXPECT_EQ(fields.Shutdown.Bits(), 2);
  // The appended rule has no program parameter, so the App boxes keep the 3 read from the program
  // rule.
  EXPECT_EQ(fields.App.Bits(), 3);  // the extra rule's empty program changes nothing
}

// On reading, an empty message text or program line turns its boxes off even though bits were
// stored, while the e-mail boxes keep their 2 because the e-mail record is filled.
TEST(AlarmSettingsFields, EmptyTextsLeaveTheirBoxesOff) {
  TAlarmSettingsFields set = EveryFieldSet("w");
  set.MessageText.clear();
  set.FileName.clear();
  const TAlarmSettingsFields fields = Read(Written(set));
  EXPECT_EQ(fields.Message.Bits(), 0);
  EXPECT_EQ(fields.App.Bits(), 0);
  EXPECT_EQ(fields.EMail.Bits(), 2);
}

// A rules document of `fields` whose e-mail action carries `param`.
std::string WithMailParam(const std::string& param,
                          const TAlarmSettingsFields& fields = EveryFieldSet("v")) {
  // Rule 1 is the e-mail rule; its parameter is overwritten after building, so the other three
  // rules stay as built from `fields`.
  TActionRules rules;
  BuildAlarmRules(fields, rules);
  rules.Get(1)->GetActionByType(sa_sendemail)->SetParam(param);
  return rules.SaveToXMLString();
}

// A record enciphered and hex-encoded the same way as AlarmMailParam output, but missing most
// attributes.
TEST(AlarmSettingsFields, StoredEmailSettingsWithoutPortOrAuth) {
  const std::string record = "<emailsettings Server=\"s\">text</emailsettings>";
  const TAlarmSettingsFields fields =
      Read(WithMailParam(BytesToHex(DecEncipher(kEmailSettingsPassphrase, record))));
  EXPECT_EQ(fields.Mail.Server, "s");
  // A missing Port reads as -1 and a missing Auth as true, not the initial 25 and false, so a
  // readable record replaces every e-mail field rather than merging with the initial ones.
  EXPECT_EQ(fields.Mail.Port, -1);
  EXPECT_TRUE(fields.Mail.Auth);
  EXPECT_EQ(fields.Mail.Subject, "");
  EXPECT_EQ(fields.Mail.Text, "text");
}

// The stored rules of the report: a message, e-mail settings that cannot be read,
// then a program on both thresholds and a shutdown after them.
std::string UnreadableMailRules() {
  // The distinct program path shows that the program rule after the broken e-mail rule was read.
  TAlarmSettingsFields stored = EveryFieldSet("v");
  stored.FileName = "/opt/u";
  return WithMailParam("not hexadecimal", stored);
}

TEST(AlarmSettingsFields, UnreadableEmailSettingsLeaveEveryOtherRuleRead) {
  TActionRules rules;
  rules.LoadFromXMLString(UnreadableMailRules());
  TAlarmSettingsFields fields = InitialAlarmSettings();
  // ReadAlarmRules returns false for the unreadable parameter but continues through the remaining
  // rules.
  EXPECT_FALSE(ReadAlarmRules(rules, fields));
  EXPECT_EQ(fields.MessageText, "message v");
  EXPECT_EQ(fields.EMail.Bits(), 2);
  EXPECT_EQ(fields.App.Bits(), 3);  // the rules after it are read too
  EXPECT_EQ(fields.FileName, "/opt/u");
  EXPECT_EQ(fields.Shutdown.Bits(), 1);
  // The e-mail fields stay at their initial values, while UnreadMail keeps the raw stored
  // parameter so it can be sent back unchanged.
  EXPECT_EQ(EmailSettingsToXml(fields.Mail), EmailSettingsToXml(InitialAlarmSettings().Mail));
  ASSERT_TRUE(fields.UnreadMail);
  EXPECT_EQ(fields.UnreadMail->Param, "not hexadecimal");
  EXPECT_TRUE(KeepsUnreadMail(fields));
}

// A later e-mail action that can be read is what the e-mail page shows and sends.
TEST(AlarmSettingsFields, ALaterReadableEmailActionReplacesAnUnreadableOne) {
  // The appended rule is a bare TActionRule that already holds an e-mail action, given thresholds
  // 1 and a readable parameter.
  TActionRules rules;
  rules.LoadFromXMLString(UnreadableMailRules());
  auto later = std::make_unique<TActionRule>();
  later->SetThresholds(1);
  later->GetActionByType(sa_sendemail)->SetParam(AlarmMailParam(EveryFieldSet("w").Mail));
  rules.Add(std::move(later));
  TAlarmSettingsFields fields = InitialAlarmSettings();
  // The earlier failure is still reported even though a readable record follows.
  EXPECT_FALSE(ReadAlarmRules(rules, fields));  // still told once
  // The readable record clears UnreadMail and fills the e-mail fields, so nothing of the
  // unreadable one is kept.
  EXPECT_FALSE(fields.UnreadMail);
  EXPECT_EQ(fields.Mail.Server, "smtp w");
}

// What OK sends for unreadable e-mail settings after each change of the user: the
// stored parameter while the e-mail fields stay as shown, the typed ones otherwise.
TEST(AlarmSettingsFields, UnreadableEmailSettingsGoBackAsStoredUnlessChanged) {
  // kept says whether the sent e-mail action still carries the stored unreadable parameter, bits
  // is the e-mail rule's thresholds, and check is the OK refusal. Changes outside the e-mail
  // fields, the e-mail boxes included, keep the stored parameter; any change to the e-mail fields,
  // or a reset to defaults, drops it. The e-mail checks run on the shown fields, which have no
  // server, so ticking a box is refused on the server.
  TActionRules stored;
  stored.LoadFromXMLString(UnreadableMailRules());
  TAlarmSettingsFields shown = InitialAlarmSettings();
  ReadAlarmRules(stored, shown);
  const struct {
    const char* change;
    std::function<void(TAlarmSettingsFields&)> apply;
    bool kept;
    int bits;
    const char* check;  // the OK check's refusal, "" when OK closes
  } cases[] = {
      {"nothing", [](TAlarmSettingsFields&) {}, true, 2, ""},
      {"program and message", [](TAlarmSettingsFields& f) { f.App = {}; f.MessageText = "m"; },
       true, 2, ""},
      {"e-mail box off", [](TAlarmSettingsFields& f) { f.EMail = {}; }, true, 0, ""},
      {"e-mail box on", [](TAlarmSettingsFields& f) { f.EMail = {true, true}; }, true, 3,
       "Please enter E-Mail Server URL!"},
      {"settings typed", [](TAlarmSettingsFields& f) { f.Mail = EveryFieldSet("n").Mail; },
       false, 2, ""},
      {"subject cleared", [](TAlarmSettingsFields& f) { f.Mail.Subject.clear(); }, false, 2,
       "Please enter E-Mail Server URL!"},
      {"defaults", [](TAlarmSettingsFields& f) { f = DefaultAlarmSettings(); }, false, 0, ""},
  };
  for (const auto& c : cases) {
    TAlarmSettingsFields fields = shown;
    c.apply(fields);
    // The program check always passes here, so only e-mail and message checks can refuse.
    const TAlarmOkCheck check = CheckAlarmSettings(fields, [](const std::string&) { return true; });
    EXPECT_EQ(check.Message, c.check) << c.change;
    TActionRules sent;
    BuildAlarmRules(fields, sent);
    const TActionRule& mail = *sent.Get(1);
    EXPECT_EQ(mail.Thresholds(), c.bits) << c.change;
    EXPECT_EQ(mail.GetActionByType(sa_sendemail)->Param() == "not hexadecimal", c.kept)
        << c.change;
    // The e-mail action is active exactly when its rule has threshold bits.
    EXPECT_EQ(mail.GetActionByType(sa_sendemail)->Active(), c.bits != 0) << c.change;
  }
}

// The default text uses CRLF line breaks and placeholders in braces, and ends with a degree sign
// in UTF-8.
TEST(AlarmSettingsFields, DefaultTextsAndDefaults) {
  EXPECT_EQ(DefaultAlarmText(),
            "TELMORA KALVEX has triggered an alarm at {DATE} {TIME}!\r\n\r\nDevice: {DEVICE}\r\n"
            "Serial: {SERIALNUMBER}\r\n\r\nWarning: {WARNINGTEXT}\r\n\r\nDetails:\r\n---------\r\n"
            "Health: {HEALTH} %\r\nPerformance: {PERFORMANCE} %\r\nTemperature: {TEMPERATURE} "
            "\u00B0C");
  EXPECT_EQ(DefaultMailSubject(), "TELMORA KALVEX Warning");
  const TAlarmSettingsFields d = DefaultAlarmSettings();
  // Thresholds are health warning and critical, then performance, then temperature.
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

// Each case starts from fields that pass every check. The checks run in this order: server, login
// data when Auth is on, sender, receiver (only an "@" is required), subject, mail text, program,
// then message text. An empty message text still closes the dialog but returns its warning.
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
    // Only "/opt/c", the program line of the sample fields, counts as existing.
    const TAlarmOkCheck check =
        CheckAlarmSettings(fields, [](const std::string& name) { return name == "/opt/c"; });
    EXPECT_EQ(check.Close, c.close) << c.what;
    EXPECT_EQ(check.Message, c.message) << c.what;
  }
}

// HOME set for one test and restored after it.
class ScopedHome {
 public:
  // Keeps the previous HOME, if there was one, so the destructor can restore it or unset it.
  explicit ScopedHome(const std::string& home) {
    if (const char* old = getenv("HOME")) old_ = old;
    setenv("HOME", home.c_str(), 1);
  }
  ~ScopedHome() { old_ ? setenv("HOME", old_->c_str(), 1) : unsetenv("HOME"); }

 private:
  std::optional<std::string> old_;
};

// AlarmProgramExists must accept a line exactly when PosixProcessStarter::StartDirect starts it.
// The line is split by quotes, backslashes and blanks, with surrounding blanks dropped and no $
// expansion. The target must be an executable file. HOME points at the folder so that the $HOME
// lines would find run.sh if they were expanded.
TEST(AlarmSettingsFields, ProgramLineIsAcceptedExactlyWhenTheServiceStartsIt) {
  test::TempFolder folder;
  const std::string dir = folder.Path();
  std::filesystem::create_directory(dir + "my tools");
  // A folder with a program-like name must still be refused.
  std::filesystem::create_directory(dir + "tool.exe");
  for (const char* name : {"my tools/alarm.sh", "run.sh", "plain.sh"}) {
    std::ofstream(dir + name) << "#!/bin/sh\nexit 0\n";
  }
  // Only alarm.sh and run.sh get execute permission; plain.sh keeps the permissions it was created
  // with.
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

// ProgramCommandLine must quote a browsed path so that blanks, quotes, apostrophes, backslashes
// and "$" split back into that one path.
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

// Members are built before SetUp and destroyed after TearDown, so the desktop home and the fake
// service surround the global config's whole lifetime. service_ is declared before fake_, which
// takes it.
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
  // These thresholds come from the fake service, not the defaults, so loading read them from it.
  EXPECT_EQ(fields.Thresholds, (std::array<int32_t, 6>{70, 40, 60, 30, 50, 60}));
  // Clears the calls made while loading, so only the calls of the apply step are compared.
  service_.calls.clear();
  ApplyAlarmSettings(EveryFieldSet("a"), rules);
  std::vector<std::string> expected(6, "SetThreshold");
  expected.push_back("SaveRuleXML");
  EXPECT_EQ(service_.calls, expected);
  // (category, type, value): health, performance, temperature; warning before critical.
  const std::vector<std::array<int32_t, 3>> thresholds = {
      {0, 0, 81}, {0, 1, 52}, {1, 0, 73}, {1, 1, 44}, {2, 0, 45}, {2, 1, 66}};
  // Thresholds[i] goes out as category i / 2 and type i % 2: the third value, 73, is sent as
  // performance warning (1, 0).
  EXPECT_EQ(service_.thresholdsSent, thresholds);
  // The saved document equals the freshly built rules, so the loaded "old" rule is replaced, not
  // kept.
  EXPECT_EQ(service_.rules, Written(EveryFieldSet("a")));
}

// Opened and closed with OK unchanged over unreadable e-mail settings: the service
// holds what it held, the program rule after the e-mail rule included.
TEST_F(AlarmSettingsService, UnreadableEmailSettingsSurviveOkUnchanged) {
  service_.rules = UnreadableMailRules();
  TActionRules rules;
  TAlarmSettingsFields fields = InitialAlarmSettings();
  // Loading reports the unreadable e-mail settings by returning false, while still filling the
  // fields.
  EXPECT_FALSE(LoadAlarmSettings(rules, fields));
  ApplyAlarmSettings(fields, rules);
  TActionRules stored;
  stored.LoadFromXMLString(service_.rules);
  ASSERT_EQ(stored.Count(), 4);
  const TActionRule& app = *stored.Get(2);
  EXPECT_TRUE(app.Active());
  EXPECT_EQ(app.Thresholds(), 3);
  EXPECT_TRUE(app.GetActionByType(sa_launchprogram)->Active());
  EXPECT_EQ(app.GetActionByType(sa_launchprogram)->Param(), "/opt/u");
  // The unchanged fields send the stored parameter and thresholds back as they were.
  EXPECT_EQ(stored.Get(1)->GetActionByType(sa_sendemail)->Param(), "not hexadecimal");
  EXPECT_EQ(stored.Get(1)->Thresholds(), 2);
  EXPECT_EQ(stored.Get(3)->Thresholds(), 1);
}

TEST_F(AlarmSettingsService, RefusedUserChangesNothing) {
  service_.failures["SetThreshold"] = E_ACCESSDENIED;
  TActionRules rules;
  // The thresholds are sent before the rules, so the refused SetThreshold raises before
  // SaveRuleXML is ever called.
  EXPECT_THROW(ApplyAlarmSettings(EveryFieldSet("r"), rules), EOleException);
  EXPECT_EQ(service_.Count("SaveRuleXML"), 0);
}

// A service that drops the connection during a read has given no values either:
// loading raises and leaves the fields as they were.
TEST_F(AlarmSettingsService, DroppedReadRaisesUnreachable) {
  // A dropped connection on either read raises the unreachable text and leaves the preset
  // thresholds untouched.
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
  // The fake service is installed in its refusing mode before the global config is created.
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
  // Without a service, applying returns without raising and sends nothing.
  ApplyAlarmSettings(fields, rules);  // the writes do nothing
  ReleaseGlobalConfig();
}

}  // namespace
}  // namespace kalvex
