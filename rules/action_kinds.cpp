// The six action kinds, each through the installed platform facilities.
#include <exception>
#include <vector>

#include "platform/base/debug_output.h"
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

// A start that failed is passed over, but not without a trace.
void NotStarted(const std::string& commandLine, const std::string& user) {
  OutputDebugString("StartProcess: cannot start " + commandLine +
                    (user.empty() ? std::string() : " for " + user));
}

// Direct: one start in this process's account. Otherwise once for every session,
// under its user's account; sessions without a user fail and are passed over.
void StartProcess(const std::string& commandLine, bool direct) {
  const TActionPlatform p = CurrentActionPlatform();
  if (Missing(p.Processes.get(), "StartProcess")) return;
  if (direct) {
    if (!p.Processes->StartDirect(commandLine)) NotStarted(commandLine, "");
    return;
  }
  if (Missing(p.Sessions.get(), "StartProcess")) return;
  std::vector<TerminalSession> sessions;
  if (!p.Sessions->EnumerateSessions(sessions)) return;
  for (const TerminalSession& session : sessions) {
    if (!p.Processes->StartAsUser(session, commandLine) && !session.UserName.empty()) {
      NotStarted(commandLine, session.UserName);
    }
  }
}

}  // namespace

void TSmartAction::ShowWarning() {
  const TActionPlatform p = CurrentActionPlatform();
  if (Missing(p.Sessions.get(), "ShowWarning")) return;
  std::vector<TerminalSession> sessions;
  if (!p.Sessions->EnumerateSessions(sessions)) return;
  for (const TerminalSession& session : sessions) {
    p.Sessions->SendMessage(session, kMessageTitle, FParsedParam);
  }
}

void TSmartAction::PlayAlarmSound(bool testmode) {
  // The stored parameter, not the expanded one: a sound file name holds no placeholders.
  const std::string folder = CurrentActionPlatform().ProgramFolder;
  StartProcess(QuotedWord(folder + "tonerun") + " " + QuotedWord(FParam), testmode);
}

void TSmartAction::LaunchURL(bool testmode) {
  if (testmode) {
    StartProcess("xdg-open " + QuotedWord(FParsedParam), true);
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

void TSmartAction::LaunchProgram(bool testmode) { StartProcess(FParsedParam, testmode); }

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
