/*
 * Runs the socket SMTP client against a fake server and checks the commands it sends, when it
 * authenticates, when it uses TLS and how it fails. RunSession makes one full session and returns
 * the commands the server saw; the other tests drive Connect, Authenticate, Send and Disconnect in
 * that order by hand. The last tests check ComposeMailText, MailAddress and Base64Encode directly.
 */
#include "platform/system/smtp_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/system/mail_text.h"
#include "tests/loopback_listener.h"
#include "tests/platform/system/fake_smtp_server.h"

namespace kalvex {
namespace {

MailMessage Message() {
  // The body mixes a bare LF and a CRLF and has a line starting with a dot, so line endings and
  // dot-stuffing are both tested.
  return {"Monitor <monitor@example.com>", "a@example.com, Bea <b@example.com>", "Drive alarm",
          "Line one\n.hidden dot\r\nlast"};
}

std::vector<std::string> RunSession(FakeSmtpServer& server, const std::string& user,
                                    const std::string& password) {
  auto client = CreateSocketSmtpClient();
  // Connect takes host, port and two time-outs in milliseconds; the last is the read time-out, as
  // the silent-server test shows.
  EXPECT_TRUE(client->Connect("127.0.0.1", server.port(), 2000, 2000));
  client->Authenticate(user, password);
  EXPECT_TRUE(client->Send(Message()));
  client->Disconnect();
  server.Join();
  // The commands are read only after Join, once the server thread has finished.
  return server.commands;
}

TEST(SmtpClient, AuthLoginOnlyWhenUserIsSetAndServerOffersLogin) {
  struct Case {
    const char* name;
    std::string extensions;
    std::string user;
    bool expectAuth;
  };
  // AUTH LOGIN is sent only for a non-empty user when the EHLO reply offers LOGIN, whether as
  // "AUTH " or "AUTH=" and in any case.
  const Case cases[] = {
      {"offered", "250-AUTH PLAIN LOGIN\r\n", "alarm", true},
      {"offered old style", "250-AUTH=LOGIN\r\n", "alarm", true},
      {"offered lower case", "250-auth login\r\n", "alarm", true},
      {"not offered", "250-AUTH PLAIN CRAM-MD5\r\n", "alarm", false},
      {"no AUTH at all", "", "alarm", false},
      {"empty user", "250-AUTH LOGIN\r\n", "", false},
  };
  for (const Case& c : cases) {
    FakeSmtpServer::Options options;
    options.ehloExtensions = c.extensions;
    FakeSmtpServer server(options);
    const std::vector<std::string> commands = RunSession(server, c.user, "s3cret");
    const bool sentAuth =
        std::find(commands.begin(), commands.end(), "AUTH LOGIN") != commands.end();
    EXPECT_EQ(sentAuth, c.expectAuth) << c.name;
    EXPECT_EQ(server.authenticated, c.expectAuth) << c.name;
  }
}

TEST(SmtpClient, StandardExchangeCarriesTheMessage) {
  FakeSmtpServer server({});
  const std::vector<std::string> commands = RunSession(server, "alarm", "s3cret");
  ASSERT_GE(commands.size(), 9u);
  EXPECT_EQ(commands[0].substr(0, 5), "EHLO ");
  // The user name and password each go as a separate base64 line after AUTH LOGIN; MAIL FROM and
  // each RCPT TO carry only the address inside the angle brackets, one RCPT per comma-separated
  // recipient.
  EXPECT_EQ(std::vector<std::string>(commands.begin() + 1, commands.end()),
            (std::vector<std::string>{"AUTH LOGIN", Base64Encode("alarm"), Base64Encode("s3cret"),
                                      "MAIL FROM:<monitor@example.com>", "RCPT TO:<a@example.com>",
                                      "RCPT TO:<b@example.com>", "DATA", "QUIT"}));
  EXPECT_NE(server.data.find("From: Monitor <monitor@example.com>\r\n"), std::string::npos);
  EXPECT_NE(server.data.find("To: a@example.com, Bea <b@example.com>\r\n"), std::string::npos);
  EXPECT_NE(server.data.find("Subject: Drive alarm\r\n"), std::string::npos);
  // Every line ends in CRLF, the dot-led line gets a second dot, and the body follows a blank line
  // after the headers.
  EXPECT_NE(server.data.find("\r\n\r\nLine one\r\n..hidden dot\r\nlast\r\n"), std::string::npos)
      << server.data;
}

// With STARTTLS offered, nothing after it (credentials least of all) goes out in clear,
// and only to a server whose certificate verifies.
TEST(SmtpClient, OfferedStartTlsComesBeforeCredentialsAndNeedsAVerifiedCertificate) {
  TestCertificate served, other;
  const struct {
    const char* name;
    const TestCertificate* trusted;  // what SSL_CERT_FILE holds
    bool connects;
  } cases[] = {{"trusted", &served, true}, {"not trusted", &other, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SSL_CERT_FILE picks the certificates OpenSSL trusts, so the same served certificate either
    // verifies or not.
    setenv("SSL_CERT_FILE", c.trusted->path().c_str(), 1);
    FakeSmtpServer::Options options;
    options.tls = &served;
    FakeSmtpServer server(options);
    auto client = CreateSocketSmtpClient();
    // The client connects to "localhost" so the certificate is checked against that name.
    EXPECT_EQ(client->Connect("localhost", server.port(), 2000, 2000), c.connects);
    // With an unverified certificate Connect, Authenticate and Send all fail and no AUTH LOGIN
    // reaches the server.
    EXPECT_EQ(client->Authenticate("alarm", "s3cret"), c.connects);
    EXPECT_EQ(client->Send(Message()), c.connects);
    client->Disconnect();
    server.Join();
    unsetenv("SSL_CERT_FILE");
    const bool sentAuth = std::find(server.commands.begin(), server.commands.end(), "AUTH LOGIN") !=
                          server.commands.end();
    EXPECT_EQ(sentAuth, c.connects);
    EXPECT_EQ(server.tlsFailed, !c.connects);
    if (!c.connects) continue;
    ASSERT_GE(server.commands.size(), 4u);
    // After STARTTLS the client greets again with EHLO before sending AUTH LOGIN, which by then
    // goes over TLS.
    EXPECT_EQ(server.commands[1], "STARTTLS");
    EXPECT_EQ(server.commands[2].substr(0, 5), "EHLO ");
    EXPECT_EQ(server.commands[3], "AUTH LOGIN");
    EXPECT_TRUE(server.tlsAtAuth);
    EXPECT_TRUE(server.authenticated);
    EXPECT_NE(server.data.find("Subject: Drive alarm"), std::string::npos);
  }
}

TEST(SmtpClient, RefusedAuthenticationStillSendsTheMessage) {
  FakeSmtpServer server({});
  auto client = CreateSocketSmtpClient();
  ASSERT_TRUE(client->Connect("127.0.0.1", server.port(), 2000, 2000));
  // A refused password makes Authenticate return false, but the session stays usable and Send
  // still delivers.
  EXPECT_FALSE(client->Authenticate("alarm", "wrong"));
  EXPECT_TRUE(client->Send(Message()));
  client->Disconnect();
  server.Join();
  EXPECT_FALSE(server.authenticated);
  EXPECT_NE(server.data.find("Subject: Drive alarm"), std::string::npos);
}

TEST(SmtpClient, FallsBackToHeloWhenEhloIsRefused) {
  FakeSmtpServer::Options options;
  options.refuseEhlo = true;
  FakeSmtpServer server(options);
  const std::vector<std::string> commands = RunSession(server, "alarm", "s3cret");
  ASSERT_GE(commands.size(), 2u);
  // When EHLO is refused the second command is HELO, and with no extensions offered no AUTH is
  // tried.
  EXPECT_EQ(commands[1].substr(0, 5), "HELO ");
  EXPECT_EQ(std::find(commands.begin(), commands.end(), "AUTH LOGIN"), commands.end());
}

TEST(SmtpClient, SilentServerEndsInTheReadTimeOut) {
  FakeSmtpServer::Options options;
  options.silentAfterGreeting = true;
  FakeSmtpServer server(options);
  auto client = CreateSocketSmtpClient();
  // The server goes silent after the greeting, so the 200 ms read time-out makes Connect fail;
  // Send after a failed Connect fails too.
  EXPECT_FALSE(client->Connect("127.0.0.1", server.port(), 2000, 200));
  EXPECT_FALSE(client->Send(Message()));
  client->Disconnect();
}

// A server that sends its greeting one byte every 100 ms never lets a read time out,
// and would greet in full after 3 s; the session's own limit ends it first.
TEST(SmtpClient, ADrippingServerEndsAtTheSessionLimit) {
  uint16_t port = 0;
  const int listener = test::ListenOnLoopback(port, 1);
  std::thread server([&] {
    const int peer = accept(listener, nullptr, nullptr);
    // 30 bytes at one per 100 ms take 3 s, well past the 500 ms session limit set below.
    const std::string greeting = "220 " + std::string(26, 'x');
    bool open = true;
    for (size_t i = 0; i < greeting.size() && open; ++i) {
      // MSG_NOSIGNAL turns a write to a closed client into an error instead of SIGPIPE, and that
      // error ends the loop.
      open = send(peer, &greeting[i], 1, MSG_NOSIGNAL) == 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    char ehlo[256];
    if (open && send(peer, "\r\n", 2, MSG_NOSIGNAL) == 2 && recv(peer, ehlo, sizeof ehlo, 0) > 0) {
      send(peer, "250 ok\r\n", 8, MSG_NOSIGNAL);
    }
    close(peer);
  });
  SetSmtpSessionLimitForTesting(500);
  auto client = CreateSocketSmtpClient();
  EXPECT_FALSE(client->Connect("127.0.0.1", port, 2000, 2000));
  client->Disconnect();
  // The limit is set back to 60000 ms so later tests keep their usual limit.
  SetSmtpSessionLimitForTesting(60000);
  server.join();
  close(listener);
}

TEST(SmtpClient, UnreachableServerFailsEveryStepQuietly) {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding to port 0 gets a free port from the kernel; once the socket is closed, connecting
  // there is refused.
  bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
  close(probe);  // nothing listens on this port now
  auto client = CreateSocketSmtpClient();
  EXPECT_FALSE(client->Connect("127.0.0.1", ntohs(addr.sin_port), 2000, 2000));
  EXPECT_FALSE(client->Authenticate("u", "p"));
  EXPECT_FALSE(client->Send(Message()));
  client->Disconnect();
  // An empty host name fails too.
  EXPECT_FALSE(client->Connect("", 25, 2000, 2000));
}

TEST(MailText, HeadersCannotBeInjectedAndNonAsciiIsEncoded) {
  const MailMessage m{"a@x\r\nBcc: evil@x", "b@x", "Grüße\r\nBcc: evil@x", "Zustand: schlecht – ä"};
  const std::string text = ComposeMailText(m);
  // CR and LF in the sender and subject must not start a new header line.
  EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos) << text;
  // A non-ASCII subject is sent whole as one UTF-8 base64 encoded word, the CRLF inside it
  // included, and a non-ASCII body is sent as base64.
  EXPECT_NE(text.find("Subject: =?UTF-8?B?" + Base64Encode("Grüße\r\nBcc: evil@x") + "?=\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("Content-Transfer-Encoding: base64\r\n\r\n" +
                      Base64Encode("Zustand: schlecht – ä") + "\r\n"),
            std::string::npos)
      << text;
  // MailAddress drops CR and LF and keeps everything else.
  EXPECT_EQ(MailAddress("x@y>\r\nRCPT TO:<z@w"), "x@y>RCPT TO:<z@w");
}

TEST(MailText, Base64MatchesKnownValues) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : cases) EXPECT_EQ(Base64Encode(plain), encoded) << plain;
}

}  // namespace
}  // namespace kalvex
