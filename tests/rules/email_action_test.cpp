// The e-mail action through the real SMTP client to a loopback server.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text/format_settings.h"
#include "rules/action_platform.h"
#include "rules/action_rule.h"
#include "rules/email_settings.h"
#include "tests/platform/system/fake_smtp_server.h"

namespace kalvex {
namespace {

class EmailActionTest : public ::testing::Test {
 protected:
  // Installs a platform whose only set part is a real socket SMTP client; the destructor puts back
  // an empty platform.
  EmailActionTest() {
    SetFormatSettings(TFormatSettings{});
    TActionPlatform p;
    p.NewSmtpClient = [] { return CreateSocketSmtpClient(); };
    SetActionPlatform(std::move(p));
    rule_.SetModel("WDC WD10");
    // A health of 0.42 shows as 42.00 in the expanded body.
    rule_.SetHealth(0.42);
    rule_.SetRegistryPSW(std::string(kEmailSettingsPassphrase));
  }
  ~EmailActionTest() override { SetActionPlatform(TActionPlatform{}); }

  void SendWith(const TEmailSettings& settings) {
    TSmartAction* action = rule_.GetActionByType(sa_sendemail);
    action->SetActive(true);
    action->SetParam(EncipherEmailSettings(settings, kEmailSettingsPassphrase));
    rule_.Execute(false);
  }

  // Auth is left at its default, which authenticates, as the first test shows.
  TEmailSettings Settings(uint16_t port) {
    TEmailSettings s;
    s.Server = "127.0.0.1";
    s.Port = port;
    s.User = "alarm";
    s.Psw = "s3cret";
    s.Sender = "kalvex@example.com";
    s.To = "admin@example.com";
    s.Subject = "Alarm for {DEVICE}";
    s.Text = "Drive {DEVICE} is at {HEALTH} %.";
    return s;
  }

  TActionRule rule_;
};

TEST_F(EmailActionTest, AuthenticatesAndSendsTheExpandedBody) {
  FakeSmtpServer server({});
  SendWith(Settings(server.port()));
  // The server's records are read only after Join returns.
  server.Join();
  EXPECT_TRUE(server.authenticated);
  EXPECT_NE(
      std::find(server.commands.begin(), server.commands.end(), "RCPT TO:<admin@example.com>"),
      server.commands.end());
  // The subject reaches the server unexpanded; the expanded body follows the blank line that ends
  // the headers.
  EXPECT_NE(server.data.find("Subject: Alarm for {DEVICE}\r\n"), std::string::npos) << server.data;
  EXPECT_NE(server.data.find("\r\n\r\nDrive WDC WD10 is at 42.00 %.\r\n"), std::string::npos)
      << server.data;
}

TEST_F(EmailActionTest, WithoutAuthFlagNoAuthCommandIsSent) {
  FakeSmtpServer server({});
  TEmailSettings s = Settings(server.port());
  s.Auth = false;
  SendWith(s);
  server.Join();
  // Only the absence of AUTH LOGIN is checked; the mail is still expected to arrive.
  EXPECT_EQ(std::find(server.commands.begin(), server.commands.end(), "AUTH LOGIN"),
            server.commands.end());
  EXPECT_NE(server.data.find("Drive WDC WD10"), std::string::npos);
}

}  // namespace
}  // namespace kalvex
