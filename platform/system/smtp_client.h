#pragma once
// A small SMTP client: connect, STARTTLS whenever the server offers it, optional
// AUTH LOGIN, one plain-text message.

#include <cstdint>
#include <memory>
#include <string>

namespace kalvex {

struct MailMessage {
  std::string Sender;
  std::string Recipients;  // addresses separated by commas
  std::string Subject;
  std::string Body;
};

class SmtpClient {
 public:
  virtual ~SmtpClient() = default;
  // Connects and greets the server with EHLO (HELO when EHLO is refused); switches to
  // TLS when the server offers STARTTLS (the certificate must verify and name the host).
  // False on failure.
  virtual bool Connect(const std::string& host, uint16_t port, int connectTimeoutMs,
                       int readTimeoutMs) = 0;
  // AUTH LOGIN with the user name and password when the user name is not empty and
  // the server offers LOGIN; otherwise does nothing. False only on a failed exchange.
  virtual bool Authenticate(const std::string& user, const std::string& password) = 0;
  // MAIL, RCPT for each recipient, DATA; false on any refusal or lost connection.
  virtual bool Send(const MailMessage& message) = 0;
  // QUIT and close; safe when not connected.
  virtual void Disconnect() = 0;
};

std::unique_ptr<SmtpClient> CreateSocketSmtpClient();

// A session of the socket client ends, failed, this long after Connect began, however
// slowly a server keeps it going (60 s); tests shorten it. Not thread-safe.
void SetSmtpSessionLimitForTesting(int ms);

}  // namespace kalvex
