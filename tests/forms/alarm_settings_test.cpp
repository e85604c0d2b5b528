// The alarm settings dialog against the built kalvexsvc on the sample machine,
// driven offscreen: every field typed into its widget reaches the service and
// reads back; Cancel sends nothing; a rule set written by someone else is read
// and replaced.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "desktop/settings_refusal.h"
#include "forms/alarm_settings.h"
#include "settings_dialog_support.h"
#include "unread_settings.h"
#include "tests/desktop/alarm_settings_samples.h"
#include "tests/platform/system/fake_smtp_server.h"

namespace kalvex {
namespace {

using test::Child;
using test::Click;
using test::EveryFieldSet;
using test::ExpectSameFields;
using test::kHostile;

// Sets one check box of the dialog, found through Child by its object name; Check does nothing
// beyond that, so a wrong name fails inside Child and not here.
void Check(QWidget& dialog, const char* box, bool on) {
  Child<QCheckBox>(dialog, box)->setChecked(on);
}

// Types `fields` into the dialog's widgets, each by its name.
void TypeFields(QWidget& d, const TAlarmSettingsFields& f) {
  // The order must match Thresholds: index i is warning (i%2 == 0) or critical (i%2 == 1) of the
  // pair i/2, taken as health, perf, temp, the same mapping InService reads back with
  // GetThreshold(i / 2, i % 2).
  const char* spins[] = {"sp_health_warning", "sp_health_critical", "sp_perf_warning",
                         "sp_perf_critical",  "sp_temp_warning",    "sp_temp_critical"};
  for (int i = 0; i < 6; ++i) Child<QSpinBox>(d, spins[i])->setValue(f.Thresholds[i]);
  // Each action has a warning and a critical box named chk_<name>_warning and chk_<name>_critical;
  // e.g. f.EMail.Critical goes to chk_email_critical.
  const std::pair<const char*, TAlarmChoice> boxes[] = {
      {"message", f.Message}, {"email", f.EMail}, {"app", f.App}, {"shutdown", f.Shutdown}};
  for (const auto& [name, choice] : boxes) {
    Check(d, ("chk_" + std::string(name) + "_warning").c_str(), choice.Warning);
    Check(d, ("chk_" + std::string(name) + "_critical").c_str(), choice.Critical);
  }
  // The first of each pair is the widget's object name as the dialog has it and must match it
  // exactly, or Child finds no widget.
  const std::pair<const char*, std::string> edits[] = {
      {"ed_server", f.Mail.Server}, {"ed_user", f.Mail.User},      {"ed_psw", f.Mail.Psw},
      {"ed_sender", f.Mail.Sender}, {"ed_receipients", f.Mail.To}, {"ed_subject", f.Mail.Subject},
      {"ed_filename", f.FileName}};
  for (const auto& [name, text] : edits) {
    QLineEdit* edit = Child<QLineEdit>(d, name);
    // Cleared first because keyClicks appends to whatever text the edit already holds.
    edit->clear();
    // Key clicks know printable ASCII only; other texts are put in as a paste would.
    const bool typeable =
        std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c < 127; });
    if (typeable) {
      QTest::keyClicks(edit, QString::fromStdString(text));
    } else {
      edit->setText(QString::fromStdString(text));
    }
  }
  // The port and the auth box are not line edits, so they are set directly rather than typed.
  Child<QSpinBox>(d, "sp_port")->setValue(f.Mail.Port);
  Check(d, "chk_auth", f.Mail.Auth);
  // The texts keep CRLF line breaks while the plain text edit uses "\n", so "a\r\nb" is set as
  // "a\nb".
  auto memo = [&](const char* name, const std::string& text) {
    Child<QPlainTextEdit>(d, name)->setPlainText(
        QString::fromStdString(text).replace("\r\n", "\n"));
  };
  memo("mem_text", f.MessageText);
  memo("memo_text", f.Mail.Text);
}

// The fixture provides Service(), service_ and messages_; the helpers below read the service
// directly so each test can compare it with what the dialog sent.
class AlarmSettingsDialog : public test::SettingsDialogTest {
 protected:
  // The rule set and thresholds the service holds now, as the dialog would show them.
  TAlarmSettingsFields InService() {
    // Built the way the dialog builds its fields: InitialAlarmSettings first, then whatever
    // ReadAlarmRules finds in the service's rule XML, then the six thresholds.
    std::string xml;
    EXPECT_EQ(Service()->LoadRuleXML(xml), S_OK);
    TActionRules rules;
    rules.LoadFromXMLString(xml);
    TAlarmSettingsFields fields = InitialAlarmSettings();
    ReadAlarmRules(rules, fields);
    // i runs 0..5 as (0,0), (0,1), (1,0), (1,1), (2,0), (2,1), so fields.Thresholds[3] is
    // GetThreshold(1, 1), the critical perf threshold.
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(Service()->GetThreshold(i / 2, i % 2, fields.Thresholds[i]), S_OK);
    return fields;
  }
  // The raw XML, so tests that expect nothing written can compare it byte for byte.
  std::string RulesInService() {
    std::string xml;
    EXPECT_EQ(Service()->LoadRuleXML(xml), S_OK);
    return xml;
  }
  // A program the OK check finds.
  const std::string program_ = test::SourcePath("scripts/test.sh");
};

TEST_F(AlarmSettingsDialog, EveryFieldReachesTheServiceAndReadsBack) {
  // Both an ordinary and a hostile text pass through every field, through the key-click path or
  // the setText path depending on the characters.
  for (const std::string& text : {std::string("plain"), kHostile}) {
    TAlarmSettingsFields typed = EveryFieldSet(text);
    // The OK check requires a program it can find, so EveryFieldSet's file name is replaced with
    // program_.
    typed.FileName = program_;
    typed.Mail.Port = 465;
    test::DriveModal<TfmSettings>(ShowAlarmSettings, [&](TfmSettings& d) {
      TypeFields(d, typed);
      // Button2 is the OK button (the dialog's result is Accepted after it); Button1 is Cancel.
      Click(d, "Button2");
    });
    // No message means the OK check accepted every field.
    EXPECT_TRUE(messages_.messages.empty());
    const TAlarmSettingsFields stored = InService();
    ExpectSameFields(stored, typed);
    EXPECT_EQ(stored.Thresholds, typed.Thresholds);
    TActionRules rules;
    rules.LoadFromXMLString(RulesInService());
    // The dialog writes four rules, first "Message" and last "Shutdown", in the same order as the
    // boxes in TypeFields.
    ASSERT_EQ(rules.Count(), 4);
    EXPECT_EQ(rules.Get(0)->Name(), "Message");
    EXPECT_EQ(rules.Get(3)->Name(), "Shutdown");

    // A fresh dialog reads the service again, so this checks the round trip, and it opens on the
    // first tab.
    TfmSettings again;  // opened again: the same values
    ExpectSameFields(again.Fields(), typed);
    EXPECT_EQ(again.Fields().Thresholds, typed.Thresholds);
    EXPECT_EQ(Child<QTabWidget>(again, "PageControl1")->currentIndex(), 0);
  }
}

TEST_F(AlarmSettingsDialog, CancelSendsNothing) {
  // Both snapshots are taken before the dialog opens, so any write during Cancel would show as a
  // difference.
  const std::string rules = RulesInService();
  const TAlarmSettingsFields before = InService();
  test::DriveModal<TfmSettings>(ShowAlarmSettings, [&](TfmSettings& d) {
    TypeFields(d, EveryFieldSet("cancelled"));
    Click(d, "Button1");
  });
  EXPECT_EQ(RulesInService(), rules);
  EXPECT_EQ(InService().Thresholds, before.Thresholds);
}

TEST_F(AlarmSettingsDialog, SomeoneElsesRuleSetIsReadThenReplaced) {
  TAlarmSettingsFields theirs = EveryFieldSet("theirs");  // shutdown on warning
  theirs.FileName = program_;
  TActionRules rules;
  // BuildAlarmRules makes the four rules; a fifth "Sound" rule is then added, which the dialog has
  // no field for.
  BuildAlarmRules(theirs, rules);
  auto extra = std::make_unique<TActionRule>();
  extra->SetName("Sound");
  extra->SetThresholds(2);
  extra->GetActionByType(sa_playsound)->SetParam("/usr/share/sounds/alarm.wav");
  extra->GetActionByType(sa_playsound)->SetActive(true);
  rules.Add(std::move(extra));
  ASSERT_EQ(Service()->SaveRuleXML(rules.SaveToXMLString()), S_OK);

  TfmSettings dialog;
  EXPECT_EQ(dialog.Fields().Shutdown.Bits(), 2);  // the last rule's thresholds
  EXPECT_EQ(dialog.Fields().MessageText, "message theirs");
  Click(dialog, "Button2");
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // The dialog here is made directly, so ApplyResult is what sends its values after OK accepts.
  dialog.ApplyResult();
  TActionRules stored;
  stored.LoadFromXMLString(RulesInService());
  // The set is replaced: back to four rules, the last still on thresholds 2, and the added rule's
  // sound file gone from the XML.
  ASSERT_EQ(stored.Count(), 4);
  EXPECT_EQ(stored.Get(3)->Thresholds(), 2);
  EXPECT_EQ(RulesInService().find("alarm.wav"), std::string::npos);
}

TEST_F(AlarmSettingsDialog, ForeignRulesFileIsReadAsNoRulesThenReplaced) {
  // Stopped so that rules.xml can be written into the service's folder (the folder of its log
  // file) before it reads it again on start.
  service_.Stop();
  const std::string folder = std::filesystem::path(service_.LogFile()).parent_path().string() + "/";
  // A rule set the dialog cannot map to its fields; the test expects it shown as the initial
  // settings, with the thresholds still coming from the service.
  std::ofstream(folder + "rules.xml") << "<Rules><rule name=\"Message\"><action type=\"1\" "
                                         "param=\"theirs\"/></rule></Rules>";
  ASSERT_TRUE(service_.Start());
  TfmSettings dialog;
  ExpectSameFields(dialog.Fields(), InitialAlarmSettings());
  EXPECT_EQ(dialog.Fields().Thresholds, InService().Thresholds);
  Click(dialog, "Button2");
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  dialog.ApplyResult();
  TActionRules stored;
  stored.LoadFromXMLString(RulesInService());
  EXPECT_EQ(stored.Count(), 4);
}

// E-mail settings that cannot be read (a corrupted rules.xml): the error once, the
// rules after them shown, and OK on the unchanged dialog leaves the service's rules
// as they were stored.
TEST_F(AlarmSettingsDialog, UnreadableEmailSettingsLeaveTheOtherRulesAsStored) {
  TAlarmSettingsFields theirs = EveryFieldSet("theirs");  // program on both thresholds
  theirs.FileName = program_;
  TActionRules rules;
  BuildAlarmRules(theirs, rules);
  // Rule 1 holds the e-mail action; its parameter is replaced with one the dialog cannot read as
  // e-mail settings.
  rules.Get(1)->GetActionByType(sa_sendemail)->SetParam("0BADC0DE");
  ASSERT_EQ(Service()->SaveRuleXML(rules.SaveToXMLString()), S_OK);
  const std::string before = RulesInService();

  test::DriveModal<TfmSettings>(ShowAlarmSettings, [&](TfmSettings& d) {
    // The rule after the unreadable one (the program rule) is still shown.
    EXPECT_TRUE(Child<QCheckBox>(d, "chk_app_warning")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(d, "chk_app_critical")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(d, "ed_filename")->text().toStdString(), program_);
    Click(d, "Button2");
  });
  ASSERT_EQ(messages_.Texts(), std::vector<std::string>{UnreadMailSettingsText()});
  EXPECT_EQ(messages_.messages[0].icon, TSettingsMessageIcon::Error);
  // OK on the unchanged dialog leaves the stored XML identical, including the unreadable e-mail
  // parameter.
  EXPECT_EQ(RulesInService(), before);
  TActionRules stored;
  stored.LoadFromXMLString(RulesInService());
  EXPECT_TRUE(stored.Get(2)->GetActionByType(sa_launchprogram)->Active());
}

TEST_F(AlarmSettingsDialog, DefaultSavesTheDefaultsAtOnce) {
  test::DriveModal<TfmSettings>(ShowAlarmSettings, [&](TfmSettings& d) {
    TypeFields(d, EveryFieldSet("overridden"));
    // btn_default alone is expected to save; no OK is clicked.
    Click(d, "btn_default");
  });
  const TAlarmSettingsFields stored = InService();
  ExpectSameFields(stored, DefaultAlarmSettings());
  EXPECT_EQ(stored.Thresholds, DefaultAlarmSettings().Thresholds);
  TActionRules rules;
  rules.LoadFromXMLString(RulesInService());
  // The defaults: the message rule active with its warning action, the shutdown rule on thresholds
  // 2 with shutdown active, the e-mail rule inactive.
  EXPECT_TRUE(rules.Get(0)->Active());
  EXPECT_TRUE(rules.Get(0)->GetActionByType(sa_showwarning)->Active());
  EXPECT_EQ(rules.Get(3)->Thresholds(), 2);
  EXPECT_TRUE(rules.Get(3)->GetActionByType(sa_shutdown)->Active());
  EXPECT_FALSE(rules.Get(1)->Active());
}

TEST_F(AlarmSettingsDialog, FailedCheckKeepsTheDialogOpenWithOneWarning) {
  const std::string rules = RulesInService();
  TfmSettings dialog;
  // Shown without a modal loop so that isVisible tells whether the failed check kept it open.
  dialog.show();
  TAlarmSettingsFields fields = EveryFieldSet("open");
  // An empty server with the mail fields filled is what the check refuses.
  fields.Mail.Server.clear();
  dialog.SetFields(fields);
  Click(dialog, "Button2");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(messages_.Texts(), std::vector<std::string>{"Please enter E-Mail Server URL!"});
  EXPECT_EQ(messages_.messages[0].icon, TSettingsMessageIcon::Warning);
  // Nothing reached the service because the check stopped the accept.
  EXPECT_EQ(RulesInService(), rules);
}

TEST_F(AlarmSettingsDialog, EmptyMessageTextWarnsThenSaves) {
  TAlarmSettingsFields typed = DefaultAlarmSettings();
  // An empty text only warns; the rules are still saved.
  typed.MessageText.clear();
  test::DriveModal<TfmSettings>(ShowAlarmSettings, [&](TfmSettings& d) {
    d.SetFields(typed);
    Click(d, "Button2");
  });
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{"Please enter a warning text!"});
  TActionRules rules;
  rules.LoadFromXMLString(RulesInService());
  EXPECT_TRUE(rules.Get(0)->Active());
  EXPECT_EQ(InService().Message.Bits(), 0);  // shown off next time: the text is empty
}

TEST_F(AlarmSettingsDialog, TestButtonSendsTheTypedMail) {
  FakeSmtpServer server({});
  TfmSettings dialog;
  TAlarmSettingsFields fields = EveryFieldSet("t");
  fields.Mail.Server = "127.0.0.1";
  fields.Mail.Port = server.port();
  fields.Mail.User = "alarm";
  fields.Mail.Psw = "s3cret";
  fields.Mail.To = "admin@example.org";
  fields.Mail.Text = "At {DATE}:\r\nline two";
  dialog.SetFields(fields);
  Click(dialog, "btn_test");
  // Waits for the fake server to finish the session so that its data is complete before it is
  // searched.
  server.Join();
  ASSERT_EQ(messages_.messages.size(), 1u);
  EXPECT_EQ(messages_.messages[0].icon, TSettingsMessageIcon::Information);
  EXPECT_EQ(messages_.messages[0].caption, "Message send");
  EXPECT_EQ(messages_.messages[0].text,
            "Message succesfully send to admin@example.org. Check your inbox");
  // The typed text goes out as typed, with its CRLF and the {DATE} placeholder unchanged.
  EXPECT_NE(server.data.find("At {DATE}:\r\nline two"), std::string::npos);
  // OK stays enabled after a test send.
  EXPECT_TRUE(Child<QPushButton>(dialog, "Button2")->isEnabled());
}

TEST_F(AlarmSettingsDialog, BrowseButtonFillsTheFileName) {
  TfmSettings dialog;
  test::DriveModal<QFileDialog>([&] { Click(dialog, "btn_filename"); },
                                [&](QFileDialog& files) {
                                  // Either no name filter or only "All Files (*)" is accepted.
                                  EXPECT_TRUE(files.nameFilters().join("").isEmpty() ||
                                              files.nameFilters() == QStringList{"All Files (*)"});
                                  files.selectFile(QString::fromStdString(program_));
                                  QMetaObject::invokeMethod(&files, "accept");
                                });
  EXPECT_EQ(Child<QLineEdit>(dialog, "ed_filename")->text().toStdString(), program_);
}

// A user the service does not admit: one message that says so, nothing sent.
TEST(AlarmSettingsRefused, OneMessageAndNothingApplied) {
  // The scripted scope stands in for the service; failures maps a call name to the result it
  // returns.
  test::ScriptedSettingsScope scope;
  scope.service.failures["SetThreshold"] = E_ACCESSDENIED;
  test::DriveModal<TfmSettings>(ShowAlarmSettings, [&](TfmSettings& d) {
    d.SetFields(DefaultAlarmSettings());
    Click(d, "Button2");
  });
  EXPECT_EQ(scope.messages.Texts(), std::vector<std::string>{SettingsRefusalText()});
  // The refused SetThreshold is tried once, and no rule save follows it.
  EXPECT_EQ(scope.service.Count("SetThreshold"), 1);
  EXPECT_EQ(scope.service.Count("SaveRuleXML"), 0);
}

// A user the service keeps its alarm settings from: told so with the group to join,
// not that the service is down; no dialog, nothing sent.
TEST(AlarmSettingsRefused, ReadingThemIsRefusedInItsOwnWords) {
  for (const char* read : {"LoadRuleXML", "GetThreshold"}) {
    // A fresh scope each round, so the failure of the previous read does not carry over.
    test::ScriptedSettingsScope scope;
    scope.service.failures[read] = E_ACCESSDENIED;
    EXPECT_FALSE(test::OpensModal<TfmSettings>(ShowAlarmSettings)) << read;
    ASSERT_EQ(scope.messages.Texts(), std::vector<std::string>{AlarmSettingsRefusalText()})
        << read;
    EXPECT_EQ(scope.messages.messages[0].icon, TSettingsMessageIcon::Warning);
    // The refusal names the group to join, in quotes.
    EXPECT_NE(AlarmSettingsRefusalText().find("\"kalvex\""), std::string::npos);
    EXPECT_EQ(scope.service.Count("SaveRuleXML"), 0) << read;
  }
}

// Thresholds or rules that cannot be read: the error once, no dialog, nothing sent.
TEST(AlarmSettingsUnread, ShowsTheErrorAndDoesNotOpen) {
  // Each case gives a label, a flag set only for "no service", and the read that fails; the last
  // list holds the writes that must never be called.
  test::ExpectUnreadValuesKeepTheDialogShut<TfmSettings>(
      ShowAlarmSettings,
      {{"no service", true, ""},
       {"thresholds unread", false, "GetThreshold"},
       {"rules unread", false, "LoadRuleXML"}},
      {"SetThreshold", "SaveRuleXML"});
}

// E-mail settings that cannot be read are reported, and the dialog still opens with
// the service's thresholds and OK enabled.
TEST(AlarmSettingsUnread, UnreadableEmailSettingsStillOpenTheDialog) {
  test::ScriptedSettingsScope scope;
  TActionRules rules;
  BuildAlarmRules(EveryFieldSet("u"), rules);
  // Only the e-mail parameter is made unreadable; the other rules and the thresholds stay
  // readable.
  rules.Get(1)->GetActionByType(sa_sendemail)->SetParam("not hexadecimal");
  scope.service.rules = rules.SaveToXMLString();
  test::DriveModal<TfmSettings>(ShowAlarmSettings, [&](TfmSettings& d) {
    EXPECT_EQ(Child<QSpinBox>(d, "sp_health_warning")->value(), 70);
    EXPECT_TRUE(Child<QPushButton>(d, "Button2")->isEnabled());
    Click(d, "Button1");
  });
  // The single message is the report of the unreadable e-mail settings.
  EXPECT_EQ(scope.messages.messages.size(), 1u);
}

// A dialog made without the service's values cannot write blanks over them.
TEST(AlarmSettingsUnread, OkAndDefaultAreDisabled) {
  // With this scope the dialog gets no service values, as ServiceRead shows, so only Cancel may
  // stay enabled.
  test::ScriptedSettingsScope scope(true);
  TfmSettings dialog;
  EXPECT_FALSE(dialog.ServiceRead());
  EXPECT_FALSE(Child<QPushButton>(dialog, "Button2")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(dialog, "btn_default")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(dialog, "Button1")->isEnabled());
}

}  // namespace
}  // namespace kalvex
