/*
 * Speaks SMTP over a plain socket that may be upgraded to TLS, within one overall session
 * deadline. Connect resets state, sets the deadline and opens a socket through a non-blocking
 * connect. Greet then reads the banner, sends EHLO, switches to TLS when it is offered, sends EHLO
 * again, and records whether LOGIN is offered. Authenticate and Send work through Command, which
 * writes one line and reads the reply. Every read goes through ReadLine, which uses the buffer_
 * and deadline_ shared by the whole session. A reply that cannot be read closes the socket, so
 * later calls fail at once because fd_ is -1.
 */
#include "platform/system/smtp_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/system/mail_text.h"
#include "platform/system/tls_channel.h"
#include "platform/text/text_compare.h"

namespace kalvex {

namespace {

// Authenticate and Send need a successful Connect first: they return false while fd_ is -1.
class SocketSmtpClient : public SmtpClient {
 public:
  ~SocketSmtpClient() override { Close(); }
  bool Connect(const std::string& host, uint16_t port, int connectTimeoutMs,
               int readTimeoutMs) override;
  bool Authenticate(const std::string& user, const std::string& password) override;
  bool Send(const MailMessage& message) override;
  void Disconnect() override;

 private:
  // One SMTP reply. code stays 0 when the reply could not be read or its first three characters
  // are not a number; lines holds one entry per reply line.
  struct Reply {
    int code = 0;
    std::vector<std::string> lines;  // text after the code and separator
  };

  bool OpenSocket(const std::string& host, uint16_t port, int timeoutMs);
  bool Greet(const std::string& host);
  bool StartTls(const std::string& host);
  bool ReadLine(std::string& line);
  Reply ReadReply();
  Reply Command(const std::string& line);
  bool WriteAll(std::string_view bytes);
  // The read time-out, shortened to what is left of the session; -1 once it is over.
  int ReadWaitMs() const;
  void Close();

  int fd_ = -1;
  std::unique_ptr<TlsChannel> tls_;  // set once the session runs over TLS
  int readTimeoutMs_ = 0;
  std::chrono::steady_clock::time_point deadline_;  // the whole session's end
  // Bytes received but not yet returned as lines; it may already hold the start of the next reply.
  std::string buffer_;
  // Set by Greet from the last EHLO reply; Authenticate skips AUTH while it is false.
  bool offersLogin_ = false;
};

// Milliseconds from Connect to the session deadline. It is read only in Connect, so a change
// applies from the next connection on.
int gSessionLimitMs = 60000;
constexpr size_t kMaxReplyLine = 64 * 1024;  // a longer line is no SMTP reply

// Retries poll after a signal. Hang-up or error also gives true, so the caller's following read or
// getsockopt reports the failure; a time-out gives false.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  int n;
  while ((n = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
  }
  return n == 1 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
}

// Connects without blocking so the wait can be bounded: EINPROGRESS is followed by a wait for
// writability, and SO_ERROR tells whether the connection succeeded. The original flags are
// restored only on success; on failure the caller closes the socket.
bool ConnectWithTimeout(int fd, const addrinfo* ai, int timeoutMs) {
  const int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  if (connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
    if (errno != EINPROGRESS || !WaitFor(fd, POLLOUT, timeoutMs)) return false;
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0 || error != 0) return false;
  }
  fcntl(fd, F_SETFL, flags);
  return true;
}

// Whether the EHLO reply lists the extension (a line of its own, any letter case).
bool OffersExtension(const std::vector<std::string>& ehloLines, const char* name) {
  for (const std::string& line : ehloLines) {
    const std::vector<std::string> words = SplitWords(UpperCase(line));
    if (!words.empty() && words[0] == name) return true;
  }
  return false;
}

// Bounds every wait of a blocking socket (the TLS handshake and its records).
void SetSocketTimeouts(int fd, int timeoutMs) {
  // Example: 2500 ms becomes 2 s and 500000 µs.
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Names the server lists after AUTH (or the older AUTH=) in its EHLO reply.
bool NamesLogin(const std::vector<std::string>& ehloLines) {
  for (const std::string& line : ehloLines) {
    const std::string upper = UpperCase(line);
    // Accepts "AUTH PLAIN LOGIN" and "AUTH=LOGIN" but skips a line such as "AUTHX"; the text after
    // the fifth character is split into mechanism names.
    if (upper.rfind("AUTH", 0) != 0 || upper.size() < 5 || (upper[4] != ' ' && upper[4] != '='))
      continue;
    for (const std::string& word : SplitWords(upper.substr(5))) {
      if (word == "LOGIN") return true;
    }
  }
  return false;
}

bool SocketSmtpClient::OpenSocket(const std::string& host, uint16_t port, int timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0) return false;
  // Tries each resolved address in turn until one connects. A failed attempt closes its socket,
  // which resets fd_ to -1, so the loop goes on to the next address.
  for (const addrinfo* ai = list; ai != nullptr && fd_ < 0; ai = ai->ai_next) {
    fd_ = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd_ >= 0 && !ConnectWithTimeout(fd_, ai, timeoutMs)) Close();
  }
  freeaddrinfo(list);
  return fd_ >= 0;
}

bool SocketSmtpClient::Connect(const std::string& host, uint16_t port, int connectTimeoutMs,
                               int readTimeoutMs) {
  // Drops any earlier connection and its buffered bytes before the new session's deadline is set;
  // the deadline also bounds the greeting.
  Close();
  readTimeoutMs_ = readTimeoutMs;
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(gSessionLimitMs);
  if (host.empty() || !OpenSocket(host, port, connectTimeoutMs)) return false;
  if (!Greet(host)) {
    Close();
    return false;
  }
  return true;
}

// A server that offers STARTTLS is spoken to over TLS only, before any credentials go
// out; a handshake or certificate that fails ends the connection.
bool SocketSmtpClient::Greet(const std::string& host) {
  // A banner other than 220 fails. If the banner could not be read at all, ReadReply has already
  // closed the socket.
  if (ReadReply().code != 220) return false;
  // Only sizeof name - 1 bytes are offered to gethostname, so the last byte of the zero-filled
  // array keeps the name terminated even when it is truncated.
  char name[256] = "localhost";
  gethostname(name, sizeof name - 1);
  Reply ehlo = Command(std::string("EHLO ") + name);
  // A server that refuses EHLO gets HELO instead. No extensions are then known, so there is no TLS
  // and offersLogin_ stays false after Close reset it.
  if (ehlo.code != 250) return Command(std::string("HELO ") + name).code == 250;
  if (OffersExtension(ehlo.lines, "STARTTLS")) {
    if (!StartTls(host)) return false;
    ehlo = Command(std::string("EHLO ") +
                   name);  // what the server offered before TLS no longer counts
    if (ehlo.code != 250) return false;
  }
  offersLogin_ = NamesLogin(ehlo.lines);
  return true;
}

bool SocketSmtpClient::StartTls(const std::string& host) {
  if (Command("STARTTLS").code != 220) return false;
  buffer_.clear();  // nothing sent before the handshake may pass for a reply after it
  // The TLS layer waits on the blocking socket itself, so the socket's own time-outs, set from the
  // read time-out, bound those waits.
  SetSocketTimeouts(fd_, readTimeoutMs_);
  tls_ = std::make_unique<TlsChannel>();
  return tls_->Start(fd_, host);
}

bool SocketSmtpClient::Authenticate(const std::string& user, const std::string& password) {
  if (fd_ < 0) return false;
  // An empty user name or a server without a LOGIN offer counts as success, and the mail is then
  // sent without authentication.
  if (user.empty() || !offersLogin_) return true;
  // The LOGIN exchange: 334 prompts for the user name and then the password, each sent in Base64,
  // and 235 accepts. The chain stops at the first unexpected code.
  return Command("AUTH LOGIN").code == 334 && Command(Base64Encode(user)).code == 334 &&
         Command(Base64Encode(password)).code == 235;
}

bool SocketSmtpClient::Send(const MailMessage& message) {
  if (fd_ < 0) return false;
  if (Command("MAIL FROM:<" + MailAddress(message.Sender) + ">").code != 250) return false;
  for (const std::string& address : SplitAddressList(message.Recipients)) {
    const int code = Command("RCPT TO:<" + address + ">").code;
    // 251 means the server will forward the mail to another address, which is also an acceptance.
    if (code != 250 && code != 251) return false;
  }
  if (Command("DATA").code != 354) return false;
  // The line "." ends the DATA section; a 250 reply after it means the server took the message.
  if (!WriteAll(DotStuffed(ComposeMailText(message)) + ".\r\n")) return false;
  return ReadReply().code == 250;
}

void SocketSmtpClient::Disconnect() {
  // The reply to QUIT is read but not checked; Close follows either way.
  if (fd_ >= 0) Command("QUIT");
  Close();
}

void SocketSmtpClient::Close() {
  // The TLS channel is reset before the descriptor it uses is closed.
  tls_.reset();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  buffer_.clear();
  offersLogin_ = false;
}

bool SocketSmtpClient::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = tls_ ? tls_->Write(bytes.data(), bytes.size())
                           : ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // A write interrupted by a signal is retried, and zero or any other error fails. A partial
    // write advances the view, and the loop sends the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool SocketSmtpClient::ReadLine(std::string& line) {
  for (;;) {
    const size_t end = buffer_.find("\r\n");
    if (end != std::string::npos) {
      line = buffer_.substr(0, end);
      buffer_.erase(0, end + 2);
      return true;
    }
    // Gives up once more than kMaxReplyLine bytes have arrived without a line end.
    if (buffer_.size() > kMaxReplyLine) return false;
    const int waitMs = ReadWaitMs();
    if (waitMs < 0) return false;
    // Data the TLS channel has already decrypted does not make the socket readable, so poll is
    // skipped while Pending reports some.
    if (!(tls_ && tls_->Pending()) && !WaitFor(fd_, POLLIN, waitMs)) return false;
    char chunk[1024];
    const ssize_t n = tls_ ? tls_->Read(chunk, sizeof chunk) : recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

int SocketSmtpClient::ReadWaitMs() const {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline_ - std::chrono::steady_clock::now());
  if (left.count() <= 0) return -1;
  // A negative read time-out leaves only the session deadline to bound the wait. Example: with
  // 5000 ms left and a 30000 ms read time-out, the wait is 5000.
  if (readTimeoutMs_ < 0) return static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX));
  return static_cast<int>(std::min<int64_t>(left.count(), readTimeoutMs_));
}

// A reply of one or more lines ("250-..." continues, "250 ..." ends); code 0 on failure.
SocketSmtpClient::Reply SocketSmtpClient::ReadReply() {
  Reply reply;
  if (fd_ < 0) return reply;
  std::string line;
  while (ReadLine(line)) {
    // A line shorter than the three-digit code ends the reply as a failure.
    if (line.size() < 3) break;
    // Example: "250-SIZE 1000" adds "SIZE 1000" and reads on, while "250 OK" adds "OK" and ends
    // with code 250; a line of exactly four characters adds an empty entry.
    reply.lines.push_back(line.size() > 4 ? line.substr(4) : "");
    if (line.size() == 3 || line[3] != '-') {
      reply.code = std::atoi(line.substr(0, 3).c_str());
      return reply;
    }
  }
  // Reached when a line cannot be read or is too short. The connection is closed so that no later
  // reply can be read out of step.
  Close();
  return Reply{};
}

SocketSmtpClient::Reply SocketSmtpClient::Command(const std::string& line) {
  // When the command cannot be written, the result is code 0 without a read; the socket stays open
  // in that case.
  if (fd_ < 0 || !WriteAll(line + "\r\n")) return Reply{};
  return ReadReply();
}

}  // namespace

std::unique_ptr<SmtpClient> CreateSocketSmtpClient() {
  return std::make_unique<SocketSmtpClient>();
}

void SetSmtpSessionLimitForTesting(int ms) { gSessionLimitMs = ms; }

}  // namespace kalvex
