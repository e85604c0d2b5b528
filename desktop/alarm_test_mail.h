#pragma once
// The alarm settings dialog's Test button without widgets: the address checks,
// the SMTP exchange with the dialog's own client, and what the user is told.

#include <string>

#include "desktop/settings_message_icon.h"
#include "platform/system/smtp_client.h"
#include "rules/email_settings.h"

namespace kalvex {

enum class TTestMailResult {
  tm_invalid_sender,
  tm_invalid_receiver,
  tm_no_connection,
  tm_login_failed,
  tm_send_failed,
  tm_sent,
};

// Connect and read time-out of the test, in milliseconds.
inline constexpr int kTestMailTimeoutMs = 2000;

// tm_invalid_sender or tm_invalid_receiver for an address without "@"; else tm_sent.
TTestMailResult CheckTestMailAddresses(const TEmailSettings& mail);
// Closes what an earlier test left open, connects, authenticates when asked and
// sends the message text as it stands (placeholders unfilled). Blocks for up to
// the time-outs per exchange; a refused login leaves the connection open.
TTestMailResult SendTestMail(SmtpClient& client, const TEmailSettings& mail);

// SendTestMail on a thread of its own while the calling (user-interface) thread
// keeps handling its events, so its windows keep painting.
TTestMailResult SendTestMailWhileResponsive(SmtpClient& client, const TEmailSettings& mail);

// The box the dialog shows for a result: an error box with an empty caption, a
// warning box for the address checks, an information box for success.
struct TTestMailReport {
  TSettingsMessageIcon Icon = TSettingsMessageIcon::Error;
  std::string Caption;
  std::string Text;
};
TTestMailReport TestMailReport(TTestMailResult result, const std::string& receivers);

}  // namespace kalvex
