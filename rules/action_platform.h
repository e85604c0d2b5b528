#pragma once
// The platform facilities the actions use, chosen once at start-up: the service
// installs the Linux ones, tests install doubles. A facility left empty makes
// its actions do nothing but write a diagnostic line.

#include <functional>
#include <memory>
#include <string>

#include "platform/system/process_start.h"
#include "platform/system/smtp_client.h"
#include "platform/system/system_shutdown.h"
#include "platform/system/terminal_sessions.h"
#include "platform/system/url_request.h"
#include "platform/text/date_time.h"

namespace kalvex {

struct TActionPlatform {
  std::shared_ptr<TerminalSessions> Sessions;
  std::shared_ptr<ProcessStarter> Processes;
  std::shared_ptr<UrlRequester> Urls;
  std::function<std::unique_ptr<SmtpClient>()> NewSmtpClient;
  std::shared_ptr<SystemShutdown> Shutdown;
  std::string ProgramFolder;  // the service executable's folder, with a trailing "/"
  std::function<TDateTime()> Now = [] { return kalvex::Now(); };
  // Where a message or program alarm that reached nobody is reported (once per
  // rule and kind until it reaches someone again); empty: the debugger output.
  std::function<void(const std::string& text)> ReportUnreached;
};

// A copy of the installed facilities; safe from any thread.
TActionPlatform CurrentActionPlatform();
void SetActionPlatform(TActionPlatform platform);

// The Linux facilities, with the running executable's folder.
TActionPlatform LinuxActionPlatform();

}  // namespace kalvex
