// The alarm settings dialog's test e-mail against SMTP servers on loopback.

#include <gtest/gtest.h>

#include "desktop/alarm_test_mail.h"
#include "tests/loopback_listener.h"
#include "tests/platform/system/fake_smtp_server.h"

namespace kalvex {
namespace {

// One loopback session that greets, then refuses every sender (MAIL FROM).
class RefusingSmtpServer {
 public:
  RefusingSmtpServer() : listen_(test::ListenOnLoopback(port_, 1)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~RefusingSmtpServer() {
    thread_.join();
    close(listen_);
  }
  uint16_t port() const { return port_; }

 private:
  void Serve() {
    pollfd p{listen_, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return;
    const int fd = accept(listen_, nullptr, nullptr);
    std::string received = "220 refusing ESMTP\r\n";
    send(fd, received.data(), received.size(), MSG_NOSIGNAL);
    received.clear();
    char chunk[512];
    ssize_t n;
    while ((n = recv(fd, chunk, sizeof chunk, 0)) > 0) {
      received.append(chunk, static_cast<size_t>(n));
      for (size_t end; (end = received.find("\r\n")) != std::string::npos;) {
        const std::string verb = received.substr(0, 4);
        received.erase(0, end + 2);
        const std::string reply = verb == "MAIL"   ? "550 sender refused\r\n"
                                  : verb == "QUIT" ? "221 bye\r\n"
                                                   : "250 ok\r\n";
        send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
      }
    }
    close(fd);
  }

  uint16_t port_ = 0;
  int listen_ = -1;
  std::thread thread_;
};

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

// A port nobody listens on: it listened a moment ago.
uint16_t ClosedPort() {
  uint16_t port = 0;
  close(test::ListenOnLoopback(port, 1));
  return port;
}

TEST(AlarmTestMail, SentWithItsPlaceholdersAsTheyStand) {
  FakeSmtpServer server({});
  auto client = CreateSocketSmtpClient();
  EXPECT_EQ(SendTestMail(*client, Mail(server.port())), TTestMailResult::tm_sent);
  server.Join();
  EXPECT_TRUE(server.authenticated);
  EXPECT_NE(server.data.find("Alarm at {DATE}\r\nDevice: {DEVICE}"), std::string::npos);
  EXPECT_NE(server.data.find("Subject: TELMORA KALVEX Warning"), std::string::npos);
  const auto& c = server.commands;
  EXPECT_NE(std::find(c.begin(), c.end(), "RCPT TO:<ops@example.org>"), c.end());
  EXPECT_EQ(c.back(), "QUIT");
}

TEST(AlarmTestMail, EachFailureHasItsResult) {
  auto client = CreateSocketSmtpClient();
  { EXPECT_EQ(SendTestMail(*client, Mail(ClosedPort())), TTestMailResult::tm_no_connection); }
  {
    FakeSmtpServer server({});
    TEmailSettings mail = Mail(server.port());
    mail.Psw = "wrong";
    EXPECT_EQ(SendTestMail(*client, mail), TTestMailResult::tm_login_failed);
    client->Disconnect();  // the refused login left the connection open
  }
  {
    FakeSmtpServer::Options silent;
    silent.silentAfterGreeting = true;
    FakeSmtpServer server(silent);
    EXPECT_EQ(SendTestMail(*client, Mail(server.port())), TTestMailResult::tm_no_connection);
  }
  {
    RefusingSmtpServer server;
    EXPECT_EQ(SendTestMail(*client, Mail(server.port())), TTestMailResult::tm_send_failed);
  }
}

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
    const TTestMailReport report = TestMailReport(c.result, "a@b %1 %s");
    EXPECT_EQ(report.Icon, c.icon) << c.text;
    EXPECT_EQ(report.Caption, c.caption) << c.text;
    EXPECT_EQ(report.Text, c.text);
  }
}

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
