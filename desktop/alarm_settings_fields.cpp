/*
 * Converts between the alarm dialog's fields and its four action rules. ReadAlarmRules walks every
 * action of every rule, sets that alarm's boxes from the rule's threshold bits and copies the
 * action's parameter. BuildAlarmRules writes one rule per kAlarmRules entry, reaching the matching
 * boxes through a member pointer. E-mail settings travel enciphered with kEmailSettingsPassphrase,
 * and UnreadMail lets stored settings that cannot be deciphered go back unchanged when the e-mail
 * page is left alone. LoadAlarmSettings and ApplyAlarmSettings add the reads and writes through
 * GlobalConfig, and texts are marked with QT_TRANSLATE_NOOP but translated at run time by
 * TranslatedText.
 */
#include "desktop/alarm_settings_fields.h"

#include <QCoreApplication>

#include "desktop/alarm_test_mail.h"
#include "desktop/global_config_main.h"
#include "desktop/shell_helpers.h"
#include "desktop/translated_text.h"

namespace kalvex {
namespace {

// The action kind each alarm of the dialog writes, its rule name and boxes.
struct TAlarmRuleShape {
  const char* Name;
  int ActionType;
  // Member pointer naming which TAlarmChoice field of the fields holds this rule's boxes.
  TAlarmChoice TAlarmSettingsFields::*Choice;
};

// This order is the order in which BuildAlarmRules adds the rules.
constexpr TAlarmRuleShape kAlarmRules[] = {
    {"Message", sa_showwarning, &TAlarmSettingsFields::Message},
    {"EMail", sa_sendemail, &TAlarmSettingsFields::EMail},
    {"App", sa_launchprogram, &TAlarmSettingsFields::App},
    {"Shutdown", sa_shutdown, &TAlarmSettingsFields::Shutdown},
};

// An empty parameter changes nothing. Otherwise the boxes are set even when deciphering fails.
// Success replaces Mail and drops UnreadMail. Failure keeps Mail and records the parameter, the
// boxes just set and the current Mail, which KeepsUnreadMail later compares against.
bool ReadMailAction(const std::string& param, int bits, TAlarmSettingsFields& fields) {
  if (param.empty()) return true;
  fields.EMail = TAlarmChoice::FromBits(bits);
  TEmailSettings mail;
  if (DecipherEmailSettings(param, kEmailSettingsPassphrase, mail)) {
    fields.Mail = mail;
    fields.UnreadMail.reset();
    return true;
  }
  fields.UnreadMail = TUnreadMail{param, fields.EMail, fields.Mail};
  return false;
}

// One action of a stored rule into the fields; false for e-mail settings that
// cannot be read, which leave the e-mail fields as they were.
bool ReadAlarmAction(const TSmartAction& action, int bits, TAlarmSettingsFields& fields) {
  const std::string& param = action.Param();
  switch (action.ActionType()) {
    case sa_showwarning:
      // A message or program action with an empty parameter is skipped, boxes included; shutdown
      // carries no parameter and always sets its boxes.
      if (param.empty()) return true;
      fields.Message = TAlarmChoice::FromBits(bits);
      fields.MessageText = param;
      return true;
    case sa_launchprogram:
      if (param.empty()) return true;
      fields.App = TAlarmChoice::FromBits(bits);
      fields.FileName = param;
      return true;
    case sa_sendemail:
      return ReadMailAction(param, bits, fields);
    case sa_shutdown:
      fields.Shutdown = TAlarmChoice::FromBits(bits);
      return true;
    // Action types the dialog does not show are ignored and count as read.
    default:
      return true;
  }
}

// Indexed by TThresholdField, so the array's order is the enum's order.
void SetThresholds(TGlobalConfigMain& config, const std::array<int32_t, 6>& t) {
  config.SetWarning_Threshold_Health(t[tf_health_warning]);
  config.SetCritical_Threshold_Health(t[tf_health_critical]);
  config.SetWarning_Threshold_Perf(t[tf_perf_warning]);
  config.SetCritical_Threshold_Perf(t[tf_perf_critical]);
  config.SetWarning_Threshold_Temp(t[tf_temp_warning]);
  config.SetCritical_Threshold_Temp(t[tf_temp_critical]);
}

}  // namespace

std::string DefaultAlarmText() {
  static const char* const kLines[] = {
      QT_TRANSLATE_NOOP("AlarmSettings", "TELMORA KALVEX has triggered an alarm at {DATE} {TIME}!"),
      "",
      QT_TRANSLATE_NOOP("AlarmSettings", "Device: {DEVICE}"),
      QT_TRANSLATE_NOOP("AlarmSettings", "Serial: {SERIALNUMBER}"),
      "",
      QT_TRANSLATE_NOOP("AlarmSettings", "Warning: {WARNINGTEXT}"),
      "",
      QT_TRANSLATE_NOOP("AlarmSettings", "Details:"),
      "---------",
      QT_TRANSLATE_NOOP("AlarmSettings", "Health: {HEALTH} %"),
      QT_TRANSLATE_NOOP("AlarmSettings", "Performance: {PERFORMANCE} %"),
      QT_TRANSLATE_NOOP("AlarmSettings", "Temperature: {TEMPERATURE} °C"),
  };
  std::string text;
  // Entries are joined by CR LF; an empty entry adds only the separator, which gives a blank line,
  // and is not passed to translation.
  for (size_t i = 0; i < std::size(kLines); ++i) {
    if (i > 0) text += "\r\n";
    if (*kLines[i] != '\0') text += TranslatedText("AlarmSettings", kLines[i]);
  }
  return text;
}

std::string DefaultMailSubject() {
  return TranslatedText("AlarmSettings",
                        QT_TRANSLATE_NOOP("AlarmSettings", "TELMORA KALVEX Warning"));
}

TAlarmSettingsFields InitialAlarmSettings() {
  TAlarmSettingsFields fields;
  fields.Mail.Text = DefaultAlarmText();
  fields.Mail.Subject = DefaultMailSubject();
  return fields;
}

TAlarmSettingsFields DefaultAlarmSettings() {
  TAlarmSettingsFields fields = InitialAlarmSettings();
  fields.Message = {true, true};
  fields.Shutdown = {false, true};
  // In TThresholdField order: health 70 and 40, performance 70 and 40, temperature 55 and 70.
  fields.Thresholds = {70, 40, 70, 40, 55, 70};
  fields.MessageText = DefaultAlarmText();
  return fields;
}

bool ReadAlarmRules(const TActionRules& rules, TAlarmSettingsFields& fields) {
  bool mailRead = true;
  for (int r = 0; r < rules.Count(); ++r) {
    const TActionRule& rule = *rules.Get(r);
    for (int a = 0; a < rule.ActionCount(); ++a) {
      // ReadAlarmAction comes before the && so that every action is still read after one fails.
      mailRead = ReadAlarmAction(*rule.GetAction(a), rule.Thresholds(), fields) && mailRead;
    }
  }
  return mailRead;
}

std::string UnreadMailSettingsText() {
  return TranslatedText("AlarmSettings",
                        QT_TRANSLATE_NOOP("AlarmSettings",
                                          "The e-mail settings of the alarm rules cannot be read."));
}

bool KeepsUnreadMail(const TAlarmSettingsFields& fields) {
  // Compares the XML forms, so editing any e-mail field makes this false and the fields are
  // enciphered anew.
  return fields.UnreadMail &&
         EmailSettingsToXml(fields.Mail) == EmailSettingsToXml(fields.UnreadMail->Shown);
}

TAlarmOkCheck CheckAlarmSettings(const TAlarmSettingsFields& fields,
                                 const TProgramFileCheck& programExists) {
  auto refuse = [](const char* message) {
    return TAlarmOkCheck{false, TranslatedText("AlarmSettings", message)};
  };
  const TEmailSettings& mail = fields.Mail;
  // Settings kept as stored are not the fields' to check, unless a box was turned on.
  const bool kept = KeepsUnreadMail(fields) &&
                    (fields.EMail.Bits() & ~fields.UnreadMail->Choice.Bits()) == 0;
  if (fields.EMail.Any() && !kept) {
    if (mail.Server.empty())
      return refuse(QT_TRANSLATE_NOOP("AlarmSettings", "Please enter E-Mail Server URL!"));
    if (mail.Auth && (mail.User.empty() || mail.Psw.empty()))
      return refuse(
          QT_TRANSLATE_NOOP("AlarmSettings", "Please enter login data for SMTP Authentication!"));
    const TTestMailResult addresses = CheckTestMailAddresses(mail);
    // Any result other than tm_sent refuses, with the text TestMailReport gives for it.
    if (addresses != TTestMailResult::tm_sent) return {false, TestMailReport(addresses, "").Text};
    if (mail.Subject.empty())
      return refuse(QT_TRANSLATE_NOOP("AlarmSettings", "Please enter an email subject!"));
    if (mail.Text.empty())
      return refuse(QT_TRANSLATE_NOOP(
          "AlarmSettings",
          "Please enter text or click \"Default\" to use the default warning text."));
  }
  if (fields.App.Any() && !programExists(fields.FileName))
    return refuse(QT_TRANSLATE_NOOP(
        "AlarmSettings",
        "The application seems not to exist. Make sure you select an existing executable file!"));
  // A missing warning text is reported but still lets the dialog close.
  if (fields.Message.Any() && fields.MessageText.empty())
    return {true,
            TranslatedText("AlarmSettings",
                           QT_TRANSLATE_NOOP("AlarmSettings", "Please enter a warning text!"))};
  // Default verdict: close, with no message.
  return {};
}

bool AlarmProgramExists(const std::string& fileName) { return CommandLineProgramExists(fileName); }

std::string AlarmMailParam(const TEmailSettings& mail) {
  return EncipherEmailSettings(mail, kEmailSettingsPassphrase);
}

void BuildAlarmRules(const TAlarmSettingsFields& fields, TActionRules& rules) {
  rules.Clear();
  for (const TAlarmRuleShape& shape : kAlarmRules) {
    const TAlarmChoice& choice = fields.*shape.Choice;
    auto rule = std::make_unique<TActionRule>();
    rule->SetName(shape.Name);
    rule->SetThresholds(choice.Bits());
    rule->SetCategories(7);
    // A rule with neither box set is written inactive rather than left out, so all four rules are
    // always written.
    rule->SetActive(choice.Any());
    TSmartAction* action = rule->GetActionByType(shape.ActionType);
    action->SetActive(choice.Any());
    if (shape.ActionType == sa_showwarning) action->SetParam(fields.MessageText);
    if (shape.ActionType == sa_sendemail) {
      // Unchanged unreadable settings go back as their stored parameter; otherwise the current
      // fields are enciphered.
      action->SetParam(KeepsUnreadMail(fields) ? fields.UnreadMail->Param
                                               : AlarmMailParam(fields.Mail));
    }
    // The shutdown action gets no parameter.
    if (shape.ActionType == sa_launchprogram) action->SetParam(fields.FileName);
    rules.Add(std::move(rule));
  }
}

void ReadAlarmService(TActionRules& rules, TAlarmSettingsFields& fields) {
  TServiceAlarmValues service = GlobalConfig().StrictAlarmValues();
  // The thresholds are copied as the service gave them; the rules replace whatever the set held.
  rules.LoadFromXMLString(service.ActionXML);
  fields.Thresholds = service.Thresholds;
}

bool LoadAlarmSettings(TActionRules& rules, TAlarmSettingsFields& fields) {
  ReadAlarmService(rules, fields);
  // The fields are not reset first, so anything no rule sets keeps the value the caller passed in.
  return ReadAlarmRules(rules, fields);
}

void ApplyAlarmSettings(const TAlarmSettingsFields& fields, TActionRules& rules) {
  // The rules are rebuilt before any service call, so they hold the new rules even if a later call
  // raises.
  BuildAlarmRules(fields, rules);
  TGlobalConfigMain& config = GlobalConfig();
  SetThresholds(config, fields.Thresholds);
  config.SetActionXML(rules.SaveToXMLString());
}

}  // namespace kalvex
