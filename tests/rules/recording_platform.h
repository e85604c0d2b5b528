/*
 * Test doubles for each facility TActionPlatform holds: terminal sessions, process starts, URL
 * requests, SMTP clients and shutdown. Each double records its calls in public vectors and has
 * public switches (Fails, Receives, Refuses, FailWith, ConnectFails) that make it fail on demand.
 * RecordingPlatform owns one double of each kind through shared pointers and installs them, with a
 * fixed clock and program folder, when it is constructed. It installs an empty platform when
 * destroyed. Tests read the records through RecordingPlatform's members.
 */
#pragma once
// Recording doubles of the platform facilities the actions use, installed for
// the life of one test.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "rules/action_platform.h"

namespace kalvex {

class RecordingSessions : public TerminalSessions {
 public:
  struct Message {
    int SessionId;
    std::string Title;
    std::string Text;
  };
  // EnumerateSessions returns this list as it is, unless Fails is set.
  std::vector<TerminalSession> Sessions;
  bool Fails = false;
  bool Receives = true;  // whether a session takes the message
  std::vector<Message> Sent;
  // Runs before the message is recorded, so if it throws, the send leaves no entry in Sent.
  std::function<void()> OnSend;  // runs inside every send, before it is recorded

  bool EnumerateSessions(std::vector<TerminalSession>& sessions) override {
    if (Fails) return false;
    sessions = Sessions;
    return true;
  }
  bool SendMessage(const TerminalSession& session, std::string_view title,
                   std::string_view message) override {
    // The message is recorded even when Receives is false; only the return value reports the
    // refusal.
    if (OnSend) OnSend();
    Sent.push_back({session.Id, std::string(title), std::string(message)});
    return Receives;
  }
  std::string Origin() const override { return "the test"; }
};

class RecordingProcesses : public ProcessStarter {
 public:
  struct Start {
    std::string UserName;  // empty for a direct start
    std::string CommandLine;
    bool operator==(const Start&) const = default;
  };
  std::vector<Start> Starts;
  bool Refuses = false;  // every start for a user fails

  // A direct start never fails and is recorded with an empty user name.
  bool StartDirect(std::string_view commandLine) override {
    Starts.push_back({"", std::string(commandLine)});
    return true;
  }
  bool StartAsUser(const TerminalSession& session, std::string_view commandLine) override {
    // A session without a user name, or Refuses being set, fails the start without recording
    // anything.
    if (session.UserName.empty() || Refuses) return false;
    Starts.push_back({session.UserName, std::string(commandLine)});
    return true;
  }
};

class RecordingUrls : public UrlRequester {
 public:
  std::vector<std::string> Requests;
  std::vector<int> ConnectTimeouts;
  std::string FailWith;  // raised when not empty

  // The URL and timeout are recorded before any throw, so a failing request still appears in
  // Requests and ConnectTimeouts.
  void Get(const std::string& url, int connectTimeoutMs) override {
    Requests.push_back(url);
    ConnectTimeouts.push_back(connectTimeoutMs);
    if (!FailWith.empty()) throw Exception(FailWith);
  }
};

// Every client the factory makes appends its calls to one shared log.
struct SmtpLog {
  // One line per client call. A connect, for example, reads "Connect " + host + ":" + port + " " +
  // connect timeout + "/" + read timeout.
  std::vector<std::string> Calls;
  std::vector<MailMessage> Messages;
  bool ConnectFails = false;
};

class RecordingSmtpClient : public SmtpClient {
 public:
  explicit RecordingSmtpClient(std::shared_ptr<SmtpLog> log) : log_(std::move(log)) {}
  bool Connect(const std::string& host, uint16_t port, int connectTimeoutMs,
               int readTimeoutMs) override {
    // Connect is logged whether or not ConnectFails makes it fail.
    log_->Calls.push_back("Connect " + host + ":" + std::to_string(port) + " " +
                          std::to_string(connectTimeoutMs) + "/" + std::to_string(readTimeoutMs));
    return !log_->ConnectFails;
  }
  bool Authenticate(const std::string& user, const std::string& password) override {
    // The password is written into the log, so tests can check which credentials were passed.
    log_->Calls.push_back("Authenticate " + user + "/" + password);
    return true;
  }
  bool Send(const MailMessage& message) override {
    log_->Calls.push_back("Send");
    log_->Messages.push_back(message);
    return true;
  }
  void Disconnect() override { log_->Calls.push_back("Disconnect"); }

 private:
  std::shared_ptr<SmtpLog> log_;
};

class RecordingShutdown : public SystemShutdown {
 public:
  struct Request {
    std::string Message;
    int DelaySeconds;
    bool ForceAppsClosed;
    bool Reboot;
  };
  std::vector<Request> Requests;

  bool InitiateShutdown(std::string_view message, int delaySeconds, bool forceAppsClosed,
                        bool reboot) override {
    Requests.push_back({std::string(message), delaySeconds, forceAppsClosed, reboot});
    return true;
  }
};

// Installs the doubles (with a fixed clock and program folder) and restores an
// empty platform afterwards.
class RecordingPlatform {
 public:
  std::shared_ptr<RecordingSessions> Sessions = std::make_shared<RecordingSessions>();
  std::shared_ptr<RecordingProcesses> Processes = std::make_shared<RecordingProcesses>();
  std::shared_ptr<RecordingUrls> Urls = std::make_shared<RecordingUrls>();
  std::shared_ptr<SmtpLog> Smtp = std::make_shared<SmtpLog>();
  std::shared_ptr<RecordingShutdown> Shutdown = std::make_shared<RecordingShutdown>();

  explicit RecordingPlatform(TDateTime now = 0) {
    TActionPlatform p;
    p.Sessions = Sessions;
    p.Processes = Processes;
    p.Urls = Urls;
    // Each call makes a new client, but every client shares the one SmtpLog, so a test sees the
    // calls of all clients in order.
    p.NewSmtpClient = [log = Smtp] { return std::make_unique<RecordingSmtpClient>(log); };
    p.Shutdown = Shutdown;
    p.ProgramFolder = "/opt/kalvex/";
    // Now always returns the instant given to the constructor; the default is the TDateTime value
    // 0.
    p.Now = [now] { return now; };
    SetActionPlatform(std::move(p));
  }
  // Installing an empty platform drops the platform's references to the doubles, while this
  // object's own shared pointers keep them alive for inspection.
  ~RecordingPlatform() { SetActionPlatform(TActionPlatform{}); }
  RecordingPlatform(const RecordingPlatform&) = delete;
  RecordingPlatform& operator=(const RecordingPlatform&) = delete;
};

}  // namespace kalvex
