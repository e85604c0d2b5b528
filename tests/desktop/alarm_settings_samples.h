#pragma once
// Alarm settings that change every field, with texts that try to break the
// rules document, and a comparison of two sets of fields.

#include <gtest/gtest.h>

#include <string>

#include "desktop/alarm_settings_fields.h"

namespace kalvex::test {

// Markup, quotes, control characters and letters outside Windows-1252.
inline const std::string kHostile = "<b>&amp; \"quoted\" 'it's'</b>\t\x01\x1f\r\nДиск 警告 é 😀";

inline TAlarmSettingsFields EveryFieldSet(const std::string& text) {
  TAlarmSettingsFields f;
  f.Thresholds = {81, 52, 73, 44, 45, 66};
  f.Message = {true, false};
  f.EMail = {false, true};
  f.App = {true, true};
  f.Shutdown = {true, false};
  f.MessageText = "message " + text;
  f.Mail.Server = "smtp " + text;
  f.Mail.Port = 2525;
  f.Mail.Auth = true;
  f.Mail.User = "user " + text;
  f.Mail.Psw = "psw " + text;
  f.Mail.Sender = "from@" + text;
  f.Mail.To = "to@" + text;
  f.Mail.Subject = "subject " + text;
  f.Mail.Text = "body " + text;
  f.FileName = "/opt/" + text;
  return f;
}

inline void ExpectSameFields(const TAlarmSettingsFields& a, const TAlarmSettingsFields& b) {
  EXPECT_EQ(a.Message.Bits(), b.Message.Bits());
  EXPECT_EQ(a.EMail.Bits(), b.EMail.Bits());
  EXPECT_EQ(a.App.Bits(), b.App.Bits());
  EXPECT_EQ(a.Shutdown.Bits(), b.Shutdown.Bits());
  EXPECT_EQ(a.MessageText, b.MessageText);
  EXPECT_EQ(a.Mail.Server, b.Mail.Server);
  EXPECT_EQ(a.Mail.Port, b.Mail.Port);
  EXPECT_EQ(a.Mail.Auth, b.Mail.Auth);
  EXPECT_EQ(a.Mail.User, b.Mail.User);
  EXPECT_EQ(a.Mail.Psw, b.Mail.Psw);
  EXPECT_EQ(a.Mail.Sender, b.Mail.Sender);
  EXPECT_EQ(a.Mail.To, b.Mail.To);
  EXPECT_EQ(a.Mail.Subject, b.Mail.Subject);
  EXPECT_EQ(a.Mail.Text, b.Mail.Text);
  EXPECT_EQ(a.FileName, b.FileName);
}

}  // namespace kalvex::test
