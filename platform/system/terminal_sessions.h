#pragma once
// The logged-in sessions of this machine and a message to each of them (the
// terminal-services session list and message box on Windows).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kalvex {

struct TerminalSession {
  TerminalSession() = default;
  TerminalSession(int id, std::string userName, std::string line, std::string host)
      : Id(id), UserName(std::move(userName)), Line(std::move(line)), Host(std::move(host)) {}

  int Id = 0;              // position in the session list
  std::string UserName;    // empty when no user is logged in
  std::string Line;        // terminal below the device folder ("pts/3"), or a display (":0")
  std::string Host;        // remote host or display the session came from
  bool Graphical = false;  // a desktop login (X11 or Wayland): messages become notifications
  // "NAME=value" entries of the session's own environment that a program started
  // in it needs (DISPLAY, WAYLAND_DISPLAY, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, ...).
  std::vector<std::string> Environment;
};

class TerminalSessions {
 public:
  virtual ~TerminalSessions() = default;
  // False when the session list cannot be obtained.
  virtual bool EnumerateSessions(std::vector<TerminalSession>& sessions) = 0;
  // Shows title and message in the session without waiting for it; false when the
  // session cannot receive it.
  virtual bool SendMessage(const TerminalSession& session, std::string_view title,
                           std::string_view message) = 0;
  // Where the sessions come from, for a diagnostic ("logind", "utmp /var/run/utmp").
  virtual std::string Origin() const { return ""; }
};

// Where the sessions come from: logind or the utmp login records.
class SessionSource {
 public:
  virtual ~SessionSource() = default;
  // One entry per user session; false when the list cannot be obtained.
  virtual bool ListSessions(std::vector<TerminalSession>& sessions) = 0;
  // Where they come from, for a diagnostic.
  virtual std::string Origin() const { return ""; }
};

// Shows a message on a graphical session's desktop.
class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  // Hands the message on without waiting for it; false when it cannot be sent.
  virtual bool Notify(const TerminalSession& session, std::string_view title,
                      std::string_view message) = 0;
};

// Sessions from a source; a message goes to a graphical session as a desktop
// notification and to any other session's terminal the way wall(1) writes; a graphical
// session that cannot be notified gets it on its terminal line when it has one.
class LinuxTerminalSessions : public TerminalSessions {
 public:
  LinuxTerminalSessions(std::shared_ptr<SessionSource> source,
                        std::shared_ptr<DesktopNotifier> notifier, std::string deviceFolder);
  bool EnumerateSessions(std::vector<TerminalSession>& sessions) override;
  bool SendMessage(const TerminalSession& session, std::string_view title,
                   std::string_view message) override;
  std::string Origin() const override { return source_->Origin(); }

 private:
  std::shared_ptr<SessionSource> source_;
  std::shared_ptr<DesktopNotifier> notifier_;
  std::string deviceFolder_;
};

// Sessions from the utmp login records: the records of one graphical login (its
// display and the terminals opened on it) make one session.
class UtmpSessionSource : public SessionSource {
 public:
  UtmpSessionSource(std::string utmpPath, std::string procFolder);
  bool ListSessions(std::vector<TerminalSession>& sessions) override;
  std::string Origin() const override { return "utmp " + utmpPath_; }

 private:
  std::string utmpPath_;
  std::string procFolder_;
};

// Sessions of class "user" from logind (sd-login).
class LogindSessionSource : public SessionSource {
 public:
  bool ListSessions(std::vector<TerminalSession>& sessions) override;
  std::string Origin() const override { return "logind"; }
  // Whether logind keeps this machine's sessions: the system was booted with
  // systemd and logind's seats folder exists (a folder left behind in an image or
  // a container is not enough).
  static bool Running();
  static bool Running(bool bootedWithSystemd, const std::string& seatsFolder);
};

// The utmp sessions with desktop notifications on their users' session buses.
class UtmpTerminalSessions : public LinuxTerminalSessions {
 public:
  UtmpTerminalSessions();
  UtmpTerminalSessions(std::string utmpPath, std::string deviceFolder);
};

// The machine's sessions: from logind where it runs (LogindSessionSource::Running),
// else from utmp.
std::shared_ptr<TerminalSessions> CreateLinuxTerminalSessions();

// The text as it goes to a terminal: LF becomes CR LF and other control characters
// and direction controls are shown as VisibleText shows them, so a message cannot
// drive the terminal.
std::string TerminalSafeText(std::string_view text);

}  // namespace kalvex
