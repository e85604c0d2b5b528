// The six action kinds, each through the installed platform facilities.
#include <exception>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/base/debug_output.h"
#include "platform/text/visible_text.h"
#include "rules/action_platform.h"
#include "rules/action_rule.h"
#include "rules/email_settings.h"
#include "rules/smart_action.h"

namespace kalvex {

namespace {

constexpr char kMessageTitle[] = "S.M.A.R.T Monitor";
constexpr char kShutdownMessage[] =
    "The computer will be shutdown because S.M.A.R.T monitoring has raised an alarm";
constexpr int kShutdownDelaySeconds = 30;
constexpr int kUrlConnectTimeoutMs = 5000;
constexpr int kSmtpTimeoutMs = 2000;

// One word for the command-line splitter, whatever the text holds.
std::string QuotedWord(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool Missing(const void* facility, const char* action) {
  if (facility == nullptr)
    OutputDebugString(std::string(action) + ": no platform facility installed");
  return facility == nullptr;
}

// Reports a message, sound or program alarm that reached nobody, with the reason:
// the first run of such a series per rule (by name) and kind; a run that reaches
// someone ends the series.
class UnreachedAlarms {
 public:
  // sessions: how many were listed, -1 when the list could not be read.
  void Note(const TActionPlatform& p, const TSmartAction& action, int reached, int sessions,
            const std::string& reason) {
    const std::string rule = action.Rule() ? action.Rule()->Name() : "";
    const std::pair<std::string, int> key{rule, action.ActionType()};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (reached > 0) {
        silent_.erase(key);
        return;
      }
      if (!silent_.insert(key).second) return;
    }
    const std::string origin = p.Sessions ? p.Sessions->Origin() : "";
    const std::string text = "The " + KindWord(action.ActionType()) + " alarm of rule \"" +
                             VisibleText(rule) + "\" reached nobody: " +
                             (sessions < 0    ? "the session list cannot be read"
                              : sessions == 0 ? "no one is logged in"
                                              : reason) +
                             (origin.empty() ? "" : " (sessions from " + origin + ")") + ".";
    if (p.ReportUnreached) {
      p.ReportUnreached(text);
    } else {
      OutputDebugString(text);
    }
  }

 private:
  static std::string KindWord(int kind) {
    return kind == sa_showwarning ? "message" : kind == sa_playsound ? "sound" : "program";
  }

  std::mutex mutex_;
  std::set<std::pair<std::string, int>> silent_;
};

UnreachedAlarms& Unreached() {
  static UnreachedAlarms unreached;
  return unreached;
}

// A start that failed is passed over, but not without a trace.
void NotStarted(const std::string& commandLine, const std::string& user) {
  OutputDebugString("StartProcess: cannot start " + commandLine +
                    (user.empty() ? std::string() : " for " + user));
}

// Direct: one start in this process's account. Otherwise once for every session,
// under its user's account; sessions without a user fail and are passed over.
void StartProcess(const TSmartAction& action, const std::string& commandLine, bool direct) {
  const TActionPlatform p = CurrentActionPlatform();
  if (Missing(p.Processes.get(), "StartProcess")) return;
  if (direct) {
    if (!p.Processes->StartDirect(commandLine)) NotStarted(commandLine, "");
    return;
  }
  if (Missing(p.Sessions.get(), "StartProcess")) return;
  std::vector<TerminalSession> sessions;
  if (!p.Sessions->EnumerateSessions(sessions)) {
    Unreached().Note(p, action, 0, -1, "");
    return;
  }
  int started = 0;
  for (const TerminalSession& session : sessions) {
    if (p.Processes->StartAsUser(session, commandLine)) {
      ++started;
    } else if (!session.UserName.empty()) {
      NotStarted(commandLine, session.UserName);
    }
  }
  Unreached().Note(
      p, action, started, static_cast<int>(sessions.size()),
      "it could not be started in any of the " + std::to_string(sessions.size()) + " sessions");
}

}  // namespace

void TSmartAction::ShowWarning() {
  const TActionPlatform p = CurrentActionPlatform();
  if (Missing(p.Sessions.get(), "ShowWarning")) return;
  std::vector<TerminalSession> sessions;
  if (!p.Sessions->EnumerateSessions(sessions)) {
    Unreached().Note(p, *this, 0, -1, "");
    return;
  }
  int shown = 0;
  for (const TerminalSession& session : sessions) {
    if (p.Sessions->SendMessage(session, kMessageTitle, FParsedParam)) ++shown;
  }
  Unreached().Note(p, *this, shown, static_cast<int>(sessions.size()),
                   "none of the " + std::to_string(sessions.size()) +
                       " sessions has a session bus or a terminal to show it on");
}

void TSmartAction::PlayAlarmSound(bool testmode) {
  // The stored parameter, not the expanded one: a sound file name holds no placeholders.
  const std::string folder = CurrentActionPlatform().ProgramFolder;
  StartProcess(*this, QuotedWord(folder + "tonerun") + " " + QuotedWord(FParam), testmode);
}

void TSmartAction::LaunchURL(bool testmode) {
  if (testmode) {
    StartProcess(*this, "xdg-open " + QuotedWord(FParsedParam), true);
    return;
  }
  const TActionPlatform p = CurrentActionPlatform();
  if (Missing(p.Urls.get(), "LaunchURL")) return;
  try {
    p.Urls->Get(FParsedParam, kUrlConnectTimeoutMs);  // encoded by the expansion
  } catch (const std::exception& e) {
    OutputDebugString(std::string("LaunchURL") + e.what());
  }
}

void TSmartAction::LaunchProgram(bool testmode) { StartProcess(*this, FParsedParam, testmode); }

void TSmartAction::SendEMail() {
  if (FParsedParam.empty()) return;
  TEmailSettings settings;
  if (!DecipherEmailSettings(FParsedParam, FRegPSW, settings)) return;
  const TActionPlatform p = CurrentActionPlatform();
  if (Missing(p.NewSmtpClient ? &p.NewSmtpClient : nullptr, "SendEMail")) return;
  try {
    std::unique_ptr<SmtpClient> client = p.NewSmtpClient();
    client->Connect(settings.Server, static_cast<uint16_t>(settings.Port), kSmtpTimeoutMs,
                    kSmtpTimeoutMs);
    if (settings.Auth) client->Authenticate(settings.User, settings.Psw);
    const std::string body = FRule ? FRule->ParseParams(settings.Text) : settings.Text;
    client->Send({settings.Sender, settings.To, settings.Subject, body});
    client->Disconnect();
  } catch (const std::exception&) {
    // Mail failures are not reported anywhere.
  }
}

void TSmartAction::ShutdownComputer() {
  const TActionPlatform p = CurrentActionPlatform();
  if (Missing(p.Shutdown.get(), "ShutdownComputer")) return;
  p.Shutdown->InitiateShutdown(kShutdownMessage, kShutdownDelaySeconds, true, false);
}

}  // namespace kalvex
