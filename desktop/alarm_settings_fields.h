#pragma once
// What the alarm settings dialog decides, without widgets: the fields it shows,
// how a rule set fills them, the checks of its OK button, and the four rules,
// thresholds and rules document it sends the service.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "rules/action_rules.h"
#include "rules/email_settings.h"

namespace kalvex {

// The warning and critical boxes of one alarm: a rule's threshold bits 1 and 2.
struct TAlarmChoice {
  bool Warning = false;
  bool Critical = false;
  int Bits() const { return (Warning ? 1 : 0) | (Critical ? 2 : 0); }
  bool Any() const { return Warning || Critical; }
  static TAlarmChoice FromBits(int bits) { return {(bits & 1) != 0, (bits & 2) != 0}; }
};

// Index of each threshold in TAlarmSettingsFields::Thresholds, in the order they
// are read and written: health, performance, temperature; warning before critical.
enum TThresholdField : int {
  tf_health_warning,
  tf_health_critical,
  tf_perf_warning,
  tf_perf_critical,
  tf_temp_warning,
  tf_temp_critical,
};

// The e-mail page of a dialog without stored e-mail settings: port 25, no authentication.
inline TEmailSettings BlankMailFields() {
  TEmailSettings mail;
  mail.Port = 25;
  mail.Auth = false;
  return mail;
}

// A stored e-mail action whose settings could not be read: its parameter, and the
// e-mail boxes and fields the dialog showed for it.
struct TUnreadMail {
  std::string Param;
  TAlarmChoice Choice;
  TEmailSettings Shown;
};

struct TAlarmSettingsFields {
  std::array<int32_t, 6> Thresholds{};
  TAlarmChoice Message, EMail, App, Shutdown;
  std::string MessageText;
  TEmailSettings Mail = BlankMailFields();
  std::string FileName;
  // Set when the e-mail boxes stand for stored settings that could not be read.
  std::optional<TUnreadMail> UnreadMail;
};

// The default alarm text: twelve lines joined by CR LF, placeholders unfilled.
std::string DefaultAlarmText();
std::string DefaultMailSubject();

// The fields a new dialog starts with: everything off and empty, port 25, and the
// default e-mail text and subject.
TAlarmSettingsFields InitialAlarmSettings();
// What the Default button sets (thresholds, message alarm on both levels,
// shutdown on critical, default texts).
TAlarmSettingsFields DefaultAlarmSettings();

// Fills the alarm fields from the rules in set order, action by action; a later
// rule overrides an earlier one, so the shutdown boxes follow the last rule.
// E-mail settings that cannot be read leave the e-mail fields as they were and
// set UnreadMail; every other rule is still read. False when some e-mail action's
// settings could not be read.
bool ReadAlarmRules(const TActionRules& rules, TAlarmSettingsFields& fields);
// What the user is told when ReadAlarmRules answered false.
std::string UnreadMailSettingsText();
// Whether the e-mail action goes back as stored: its settings could not be read and
// the e-mail fields still show what they showed for it.
bool KeepsUnreadMail(const TAlarmSettingsFields& fields);

// The verdict of the OK button: Close false keeps the dialog open; a Message is
// shown in a warning box either way.
struct TAlarmOkCheck {
  bool Close = true;
  std::string Message;
};
// Whether a typed file name names an existing program file.
using TProgramFileCheck = std::function<bool(const std::string& fileName)>;
// The OK checks in their order; the first that fails decides.
TAlarmOkCheck CheckAlarmSettings(const TAlarmSettingsFields& fields,
                                 const TProgramFileCheck& programExists);
// The program check of the dialog: whether the service would start the typed
// command line's program (CommandLineProgramExists).
bool AlarmProgramExists(const std::string& fileName);

// The e-mail action's parameter: the fields' e-mail settings, enciphered.
std::string AlarmMailParam(const TEmailSettings& mail);
// Replaces the rules by "Message", "EMail", "App" and "Shutdown" built from the fields;
// the e-mail action keeps its stored parameter when KeepsUnreadMail.
void BuildAlarmRules(const TAlarmSettingsFields& fields, TActionRules& rules);

// Reads the thresholds and the rules document from the service (GlobalConfig).
// The rule set is emptied when the document is empty or foreign. Raises when the
// service cannot be reached or a read fails, rather than give neutral values.
void ReadAlarmService(TActionRules& rules, TAlarmSettingsFields& fields);
// ReadAlarmService, then ReadAlarmRules; answers what ReadAlarmRules answered.
bool LoadAlarmSettings(TActionRules& rules, TAlarmSettingsFields& fields);
// Sends the six thresholds in their order, then the four rules as the rules
// document. The first failed call raises and stops the rest.
void ApplyAlarmSettings(const TAlarmSettingsFields& fields, TActionRules& rules);

}  // namespace kalvex
