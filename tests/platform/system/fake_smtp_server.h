/*
 * FakeSmtpServer starts listening and launches its serving thread in the constructor. A test
 * builds it, points a client at port(), then calls Join (or lets the destructor do it) before
 * reading commands, data and the flags, which the serving thread writes without locking. Serve
 * handles one accepted connection and hands each line read to Answer, which dispatches on the
 * command and returns false to end the session. After a successful STARTTLS handshake ssl_ is set,
 * and from then on Reply and ReadLine use the TLS session instead of the plain socket. Options
 * chooses the refusals, the credentials and whether STARTTLS is offered.
 */
#pragma once
// A loopback SMTP server for one connection, run on a thread of the test
// process: answers as a real server would (with STARTTLS when given a certificate)
// and records every command line and the message text.

#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/system/mail_text.h"
#include "tests/loopback_listener.h"
#include "tests/platform/system/test_certificate.h"

namespace kalvex {

class FakeSmtpServer {
 public:
  struct Options {
    std::string ehloExtensions = "250-AUTH PLAIN LOGIN\r\n";
    bool refuseEhlo = false;
    std::string user = "alarm";
    std::string password = "s3cret";
    bool silentAfterGreeting = false;
    bool refuseSender = false;  // answers MAIL FROM with 550
    const TestCertificate* tls = nullptr;  // offers STARTTLS with it
  };

  explicit FakeSmtpServer(Options options) : options_(std::move(options)) {
    signal(SIGPIPE, SIG_IGN);  // a client that gives up mid-handshake must not end the test
    listen_ = test::ListenOnLoopback(port_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  // Join runs first so that the serving thread has stopped using the socket and ssl_ before they
  // are freed.
  ~FakeSmtpServer() {
    Join();
    close(listen_);
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (context_ != nullptr) SSL_CTX_free(context_);
  }

  uint16_t port() const { return port_; }
  // Waits for the session to end; then the records are complete.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  std::vector<std::string> commands;
  std::string data;
  bool authenticated = false;
  bool tlsAtAuth = false;  // the session ran over TLS when AUTH came
  bool tlsFailed = false;  // the client broke the handshake off

 private:
  void Serve() {
    pollfd p{listen_, POLLIN, 0};
    // The server waits at most 10 seconds for a client; if none comes, the thread ends without a
    // greeting, so Join cannot block forever.
    if (poll(&p, 1, 10000) != 1) return;
    fd_ = accept(listen_, nullptr, nullptr);
    Reply("220 fake ESMTP");
    std::string line;
    while (ReadLine(line)) {
      commands.push_back(line);
      if (!Answer(line)) break;
    }
    close(fd_);
  }

  bool Answer(const std::string& line) {
    // Commands are told apart by their first four characters, except STARTTLS and AUTH LOGIN,
    // which must match the whole line.
    const std::string verb = line.substr(0, 4);
    // When silentAfterGreeting is set, the server answers no command at all: it reads and discards
    // input until the client closes.
    if (options_.silentAfterGreeting) return WaitForClose();
    // The EHLO reply is multi-line. Every line but the last starts "250-" and the final "250 SIZE
    // 1000" ends it, so ehloExtensions must use the "250-" form and end in CRLF.
    if (verb == "EHLO")
      return Reply(options_.refuseEhlo
                       ? "502 no"
                       : "250-fake\r\n" + std::string(Offered() ? "250-STARTTLS\r\n" : "") +
                             options_.ehloExtensions + "250 SIZE 1000");
    // Once ssl_ is set Offered() is false, so a second STARTTLS gets "500 unknown" and later EHLO
    // replies no longer advertise it.
    if (line == "STARTTLS" && Offered()) return Reply("220 go ahead") && Handshake();
    if (verb == "HELO") return Reply("250 fake");
    if (line == "AUTH LOGIN") return Login();
    if (verb == "MAIL") return Reply(options_.refuseSender ? "550 sender refused" : "250 OK");
    if (verb == "RCPT") return Reply("250 OK");
    if (verb == "DATA") return ReadData();
    if (verb == "QUIT") {
      Reply("221 bye");
      return false;
    }
    return Reply("500 unknown");
  }

  bool Offered() const { return options_.tls != nullptr && ssl_ == nullptr; }

  bool Handshake() {
    context_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(context_, options_.tls->certificate());
    SSL_CTX_use_PrivateKey(context_, options_.tls->key());
    ssl_ = SSL_new(context_);
    SSL_set_fd(ssl_, fd_);
    // A failed SSL_accept is recorded in tlsFailed, and the false return ends the session.
    tlsFailed = SSL_accept(ssl_) != 1;
    return !tlsFailed;
  }

  bool Login() {
    // tlsAtAuth is taken before the prompts, so it shows whether the login began over TLS.
    tlsAtAuth = ssl_ != nullptr;
    std::string user, password;
    if (!Reply("334 VXNlcm5hbWU6") || !ReadLine(user) || !Reply("334 UGFzc3dvcmQ6") ||
        !ReadLine(password))
      return false;
    commands.push_back(user);
    commands.push_back(password);
    // The client's answers are stored in commands as received and compared with the Base64 form of
    // the configured user and password.
    authenticated =
        user == Base64Encode(options_.user) && password == Base64Encode(options_.password);
    return Reply(authenticated ? "235 ok" : "535 denied");
  }

  bool ReadData() {
    Reply("354 go ahead");
    std::string line;
    while (ReadLine(line) && line != ".") data += line + "\r\n";
    return Reply("250 queued");
  }

  bool WaitForClose() {
    std::string line;
    while (ReadLine(line)) {
    }
    return false;
  }

  bool Reply(const std::string& text) {
    const std::string bytes = text + "\r\n";
    // Over TLS the reply goes through SSL_write. Plain send uses MSG_NOSIGNAL, and a partial send
    // counts as failure.
    if (ssl_ != nullptr) return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) > 0;
    return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
           static_cast<ssize_t>(bytes.size());
  }

  bool ReadLine(std::string& line) {
    for (;;) {
      // buffer_ keeps bytes received after the last CRLF across calls, so several commands
      // arriving in one read are each returned in turn.
      const size_t end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return true;
      }
      char chunk[512];
      const ssize_t n =
          ssl_ != nullptr ? SSL_read(ssl_, chunk, sizeof chunk) : recv(fd_, chunk, sizeof chunk, 0);
      // A zero or negative read means the peer closed or an error occurred, which ends the
      // caller's loop.
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  Options options_;
  int listen_ = -1;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::string buffer_;
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  std::thread thread_;
};

}  // namespace kalvex
