// The alarm settings dialog's test e-mail against SMTP servers on loopback.

#include <gtest/gtest.h>

#include "desktop/alarm_test_mail.h"
#include "tests/loopback_listener.h"
#include "tests/platform/system/fake_smtp_server.h"

namespace kalvex {
namespace {

// Builds settings for a loopback server at the given port with login on, two receivers in one
// comma-separated To field and a text holding two brace placeholders; each test changes single
// fields from this base.
TEmailSettings Mail(uint16_t port) {
  TEmailSettings mail;
  mail.Server = "127.0.0.1";
  mail.Port = port;
  mail.Auth = true;
  mail.User = "alarm";
  mail.Psw = "s3cret";
  mail.Sender = "kalvex@example.org";
  mail.To = "admin@example.org, ops@example.org";
  mail.Subject = "TELMORA KALVEX Warning";
  mail.Text = "Alarm at {DATE}\r\nDevice: {DEVICE}";
  return mail;
}

// A successful send answers tm_sent, logs in, leaves the placeholders in the body unreplaced,
// gives the second address of the To text its own RCPT TO command and ends the session with QUIT.
TEST(AlarmTestMail, SentWithItsPlaceholdersAsTheyStand) {
  FakeSmtpServer server({});
  auto client = CreateSocketSmtpClient();
  EXPECT_EQ(SendTestMail(*client, Mail(server.port())), TTestMailResult::tm_sent);
  // Join waits until the server has finished the session, so its recorded flags, data and commands
  // are read only after it has seen everything the client sent.
  server.Join();
  EXPECT_TRUE(server.authenticated);
  EXPECT_NE(server.data.find("Alarm at {DATE}\r\nDevice: {DEVICE}"), std::string::npos);
  EXPECT_NE(server.data.find("Subject: TELMORA KALVEX Warning"), std::string::npos);
  const auto& c = server.commands;
  // The second receiver only matches if the To text is split at the comma and the blank after it
  // is dropped.
  EXPECT_NE(std::find(c.begin(), c.end(), "RCPT TO:<ops@example.org>"), c.end());
  EXPECT_EQ(c.back(), "QUIT");
}

TEST(AlarmTestMail, EachFailureHasItsResult) {
  // One client object serves every case, so each case must leave it disconnected for the next
  // connect.
  auto client = CreateSocketSmtpClient();
  {
    // A closed loopback port refuses at once, which maps to tm_no_connection.
    EXPECT_EQ(SendTestMail(*client, Mail(test::ClosedLoopbackPort())),
              TTestMailResult::tm_no_connection);
  }
  {
    FakeSmtpServer server({});
    TEmailSettings mail = Mail(server.port());
    // The fake server refuses this password, which gives tm_login_failed rather than a send
    // failure.
    mail.Psw = "wrong";
    EXPECT_EQ(SendTestMail(*client, mail), TTestMailResult::tm_login_failed);
    client->Disconnect();  // the refused login left the connection open
  }
  {
    FakeSmtpServer::Options silent;
    silent.silentAfterGreeting = true;
    FakeSmtpServer server(silent);
    // A server that greets and then stays silent also counts as no connection, not as a login or
    // send failure.
    EXPECT_EQ(SendTestMail(*client, Mail(server.port())), TTestMailResult::tm_no_connection);
  }
  {
    FakeSmtpServer::Options refusing;
    refusing.refuseSender = true;
    FakeSmtpServer server(refusing);
    // A refused sender address after a successful login maps to tm_send_failed.
    EXPECT_EQ(SendTestMail(*client, Mail(server.port())), TTestMailResult::tm_send_failed);
    server.Join();
    EXPECT_TRUE(server.authenticated);  // it failed at the sender, not at the login
  }
}

// Each result has one icon, caption and text; only tm_sent has a caption and only its text carries
// the receiver list.
TEST(AlarmTestMail, ReportsForEveryResult) {
  using R = TTestMailResult;
  const struct {
    R result;
    TSettingsMessageIcon icon;
    const char* caption;
    const char* text;
  } cases[] = {
      {R::tm_invalid_sender, TSettingsMessageIcon::Warning, "",
       "Sender E-Mail Adresse seems to be invalid!"},
      {R::tm_invalid_receiver, TSettingsMessageIcon::Warning, "",
       "Receiver E-Mail Adresse seems to be invalid!"},
      {R::tm_no_connection, TSettingsMessageIcon::Error, "",
       "Connection could not be established. Verify server adress and port."},
      {R::tm_login_failed, TSettingsMessageIcon::Error, "",
       "Login failed. Verify username and password."},
      {R::tm_send_failed, TSettingsMessageIcon::Error, "",
       "Message could not be send. Verify authentication method and sender/receiver adress."},
      {R::tm_sent, TSettingsMessageIcon::Information, "Message send",
       "Message succesfully send to a@b %1 %s. Check your inbox"},
  };
  for (const auto& c : cases) {
    // The receiver text holds %1 and %s, so the expected text proves it is put in as it stands and
    // not read as a format or placeholder.
    const TTestMailReport report = TestMailReport(c.result, "a@b %1 %s");
    EXPECT_EQ(report.Icon, c.icon) << c.text;
    EXPECT_EQ(report.Caption, c.caption) << c.text;
    EXPECT_EQ(report.Text, c.text);
  }
}

// A base that passes answers tm_sent; the sender is checked before the receiver, so with both
// lacking an @ the sender result wins.
TEST(AlarmTestMail, AddressesNeedAnAt) {
  TEmailSettings mail = Mail(25);
  EXPECT_EQ(CheckTestMailAddresses(mail), TTestMailResult::tm_sent);
  mail.To = "admin";
  EXPECT_EQ(CheckTestMailAddresses(mail), TTestMailResult::tm_invalid_receiver);
  mail.Sender = "kalvex";
  EXPECT_EQ(CheckTestMailAddresses(mail), TTestMailResult::tm_invalid_sender);
}

}  // namespace
}  // namespace kalvex
