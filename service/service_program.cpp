#include "service/service_program.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "client/kalvex_svc_intf.h"
#include "platform/base/debug_output.h"
#include "platform/com/com.h"
#include "platform/com/service_listen_fds.h"
#include "platform/system/program_folder.h"
#include "platform/system/terminal_sessions.h"
#include "platform/system/url_request_limits.h"
#include "service/kalvex_service.h"
#include "service/service_config.h"
#include "service/smart_svc.h"

namespace kalvex {
namespace {

constexpr const char* kClassDescription = "TELMORA KALVEX drive service";

// Threads started before the framework runs (the automation listener) must not take
// the stop signals, or the default action would end the process without a stop.
void BlockStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
}

constexpr const char* kUsage =
    "Usage: kalvexsvc [-INSTALL [-SILENT] | -UNINSTALL [-SILENT] | -REGSERVER | -UNREGSERVER]\n"
    "Without a switch the service runs in the foreground until SIGTERM or SIGINT.\n"
    "Switches start with \"-\" or \"/\", in any case:\n"
    "  INSTALL      write the systemd units, register the event-log source and the class\n"
    "  UNINSTALL    remove the units and the event-log source\n"
    "  REGSERVER    register the automation class only\n"
    "  UNREGSERVER  remove the automation class only\n"
    "  SILENT       with INSTALL or UNINSTALL: print no confirmation\n";

bool KnownSwitch(const std::string& argument) {
  for (const char* name : {"INSTALL", "UNINSTALL", "REGSERVER", "UNREGSERVER", "SILENT"}) {
    if (FindCmdLineSwitch({argument}, name)) return true;
  }
  return false;
}

// A request for help or an argument the program does not know prints the switches
// and ends with 2 rather than starting the service; none: the arguments are fine.
std::optional<int> RefuseArguments(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (KnownSwitch(argument)) continue;
    const bool help = argument == "--help" || argument == "-h" ||
                      FindCmdLineSwitch({argument}, "?") || FindCmdLineSwitch({argument}, "HELP");
    if (!help) std::fprintf(stderr, "kalvexsvc: unknown argument \"%s\"\n", argument.c_str());
    std::fputs(kUsage, help ? stdout : stderr);
    return 2;
  }
  return std::nullopt;
}

bool RegistrationMode(const std::vector<std::string>& arguments) {
  for (const char* name : {"REGSERVER", "UNREGSERVER", "INSTALL", "UNINSTALL"}) {
    if (FindCmdLineSwitch(arguments, name)) return true;
  }
  return false;
}

void WireRegistration(TService& service) {
  service.OnRegisterServer = [] {
    RegisterLocalServer(CLSID_KalvexSvs, kKalvexSvsProgID, kClassDescription, ProgramPath());
  };
  service.OnUnregisterServer = [] { UnregisterLocalServer(CLSID_KalvexSvs, kKalvexSvsProgID); };
}

// Automation clients are served from here on, before the service has started.
bool RegisterClassObject(TService& service, uint32_t& cookie) {
  // A user who floods the socket cannot crowd out those who may change the settings.
  ComConnectionLimits limits;
  limits.privileged = MayChangeSettings;
  CoSetConnectionLimits(std::move(limits));
  const HRESULT hr = CoRegisterClassObject(CLSID_KalvexSvs, KalvexSvsClassFactory(), &cookie);
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(hr));
    service.LogMessage(
        std::string("Service failed on start: the automation class cannot be served (") + code +
        ")");
    return false;
  }
  SdListenFds(true);  // only now: the listener looks for systemd's socket in the environment
  return true;
}

int RunService(const std::vector<std::string>& arguments, const TWebModuleFactory& newWebModule) {
  auto service = std::make_shared<TTELMORAKALVEXSVC>();
  WireRegistration(*service);
  SetServiceHost(service);
  std::unique_ptr<IWebServerControl> web = newWebModule ? newWebModule() : nullptr;
  service->SetWebServer(web.get());
  int code = 0;
  uint32_t cookie = 0;
  if (RegistrationMode(arguments)) {
    code = service->Run(arguments);
  } else if (RegisterClassObject(*service, cookie)) {
    code = service->Run(arguments);
    CancelUrlRequests();  // uploads in flight must not hold up the revocation
    CoRevokeClassObject(cookie);
    // Uploads begun by calls that came in during the stop end now, before the host goes.
    CancelUrlRequests();
    WaitForUrlRequests();
  } else {
    code = 1;
  }
  service->SetWebServer(nullptr);
  web.reset();
  SetServiceHost(nullptr);
  return code;
}

}  // namespace

TActionPlatform ServiceActionPlatform() {
  TActionPlatform platform = LinuxActionPlatform();
  platform.ReportUnreached = [](const std::string& text) {
    ReportEvent(kServiceName, TEventLogType::Warning, text);
  };
  const char* utmp = std::getenv("KALVEX_UTMP");
  if (utmp != nullptr && *utmp != '\0') {
    platform.Sessions = std::make_shared<UtmpTerminalSessions>(utmp, "/dev");
  }
  return platform;
}

int KalvexServiceMain(const std::vector<std::string>& arguments,
                      const TWebModuleFactory& newWebModule) {
  if (std::optional<int> refused = RefuseArguments(arguments)) return *refused;
  BlockStopSignals();
  CreateServiceConfig();
  SetActionPlatform(ServiceActionPlatform());
  int code = 1;
  try {
    code = RunService(arguments, newWebModule);
  } catch (const std::exception& e) {
    OutputDebugString(std::string("EX kalvexsvc: ") + e.what());
    ReportEvent(kServiceName, TEventLogType::Error, e.what());
  }
  ReleaseServiceConfig();
  return code;
}

}  // namespace kalvex
