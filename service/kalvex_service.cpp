#include "service/kalvex_service.h"

#include "client/kalvex_svc_intf.h"
#include "health/attribute_database.h"
#include "health/service_passphrase.h"
#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "platform/machine/machine_source.h"
#include "platform/registry/registry.h"
#include "platform/system/fpu_control.h"
#include "platform/system/program_folder.h"
#include "platform/system/service_install.h"
#include "platform/system/url_request_limits.h"
#include "platform/system/service_event_log.h"
#include "platform/text/password_digest.h"
#include "service/performance_counters.h"
#include "service/service_config.h"
#include "service/service_folder.h"
#include "service/smart_svc.h"

namespace kalvex {

// The polling thread's view of the hidden window. It holds only the handle, so it
// never keeps the service or the polling thread alive; posts after the window is
// gone are dropped.
class TTELMORAKALVEXSVC::TWindowPoster : public IServiceWindow {
 public:
  explicit TWindowPoster(HWND wnd) : FWnd(std::move(wnd)) {}
  void PostMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
    kalvex::PostMessage(FWnd, msg, wParam, lParam);
  }

 private:
  HWND FWnd;
};

TTELMORAKALVEXSVC::TTELMORAKALVEXSVC(TPollingPauses pauses)
    : TService(kServiceName, kServiceDisplayName), FPauses(pauses) {
  FoldWord = Get8087CW();
  Set8087CW(kMaskedExtendedControlWord);
  StartType = TStartType::stAuto;
  Documentation = kServiceDocumentation;
  ActivationClass = CLSID_KalvexSvs;
  OnStart = [this](TService&, bool& started) { ServiceStart(started); };
  OnStop = [this](TService&, bool& stopped) { ServiceStop(stopped); };
  OnShutdown = [this](TService&) { ServiceShutdown(); };
  OnAfterInstall = [this](TService&) { ServiceAfterInstall(); };
  OnAfterUninstall = [this](TService&) { ServiceAfterUninstall(); };
}

TTELMORAKALVEXSVC::~TTELMORAKALVEXSVC() {
  ReleaseAll();
  Set8087CW(FoldWord);
}

void TTELMORAKALVEXSVC::SetWebServer(IWebServerControl* server) {
  std::lock_guard<std::mutex> lock(FWebLock);
  FWebServer = server;
}

PSharedDrive TTELMORAKALVEXSVC::GetSmartInstance(int32_t num) {
  try {
    std::lock_guard<std::mutex> lock(FLock);
    if (!FSmartDrives) return nullptr;
    for (const PSharedDrive& drive : *FSmartDrives) {
      if (drive->Drive.DriveNum() == num) return drive;
    }
  } catch (const std::exception& e) {
    OutputDebugString(std::string("EX GetSmartInstance: ") + e.what());
  }
  return nullptr;
}

uint32_t TTELMORAKALVEXSVC::LastUpdate() {
  std::shared_ptr<TServiceThread> polling = Thread();
  return polling ? polling->GetLastUpdate() : 0;
}

std::shared_ptr<TServiceThread> TTELMORAKALVEXSVC::Thread() {
  std::lock_guard<std::mutex> lock(FLock);
  return thread;
}

std::shared_ptr<TDrivePerformanceCounters> TTELMORAKALVEXSVC::PerfCounter() {
  std::lock_guard<std::mutex> lock(FLock);
  return FPerfCounter;
}

void TTELMORAKALVEXSVC::CheckWebServerStatus() {
  std::lock_guard<std::mutex> lock(FWebLock);
  if (FWebServer == nullptr) return;
  IWebServerControl& server = *FWebServer;
  try {
    TGlobalConfigService& config = ServiceConfig();
    const bool active = config.WebInterfaceActive();
    const std::string password = config.WebInterfacePW();
    const int port = config.WebInterfacePort();
    const bool hasPassword = !IsNoPasswordDigest(password);
    const bool serve = active && hasPassword;
    // A running server without a password is stopped too: it must never serve unprotected.
    // Starting on a port about to change is left to the restart below, so a port that
    // failed before is never tried again in place of the configured one.
    if ((active != server.Active() && (!serve || server.DefaultPort() == port)) ||
        (server.Active() && !hasPassword)) {
      server.SetActive(serve);
    }
    if (server.DefaultPort() != port) {
      server.SetActive(false);
      server.SetDefaultPort(port);
      server.SetActive(serve);
    }
    if (!server.Active()) server.SetKeepAlive(false);
    server.SetAuthPassword(password);
  } catch (const std::exception& e) {
    OutputDebugString(std::string("EX CheckWebServerStatus: ") + e.what());
    LogMessage(std::string("The Remote Monitor cannot be switched on: ") + e.what());
  }
}

void TTELMORAKALVEXSVC::InitializePerformanceCounter() {
  auto counters = std::make_shared<TDrivePerformanceCounters>();
  {
    std::lock_guard<std::mutex> lock(FLock);
    FPerfCounter = counters;
  }
  counters->CreateCounters();
}

void TTELMORAKALVEXSVC::RecreatePerformanceCounters() {
  std::shared_ptr<TDrivePerformanceCounters> counters = PerfCounter();
  if (!counters) return;
  try {
    counters->CreateCounters();
  } catch (const std::exception& e) {
    OutputDebugString(std::string("EX Execute: ") + e.what());
  }
}

void TTELMORAKALVEXSVC::ClearPerformanceCounter() {
  std::shared_ptr<TDrivePerformanceCounters> counters;
  std::lock_guard<std::mutex> lock(FLock);
  counters.swap(FPerfCounter);
}

void TTELMORAKALVEXSVC::WNDProc(TMessage& message) {
  switch (message.Msg) {
    case WM_RECREATEPERFORMANCECOUNTERS:
      RecreatePerformanceCounters();
      break;
    case WM_UPDATESMARTDRIVES:
      WMUpdateSmartDrives();
      break;
    default:
      DefWindowProc(message);
  }
}

void TTELMORAKALVEXSVC::WMUpdateSmartDrives() {
  FisReady = true;
  TSmartDriveList previous;  // freed after the lock is released
  std::shared_ptr<TServiceThread> polling;
  {
    std::lock_guard<std::mutex> lock(FLock);
    polling = thread;
    if (!polling || !FSmartDrives) return;
    previous.swap(*FSmartDrives);
    polling->UpdateSmartDrives(*FSmartDrives);
  }
  polling->SmartDrivesUpdated();
}

void TTELMORAKALVEXSVC::EnableDiskCounters() {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  // The key is opened, never created: without it the start fails, naming the cause.
  if (!reg.OpenKey(kPerfDiskKey, false)) {
    throw Exception(std::string("Cannot open the registry key HKEY_LOCAL_MACHINE") + kPerfDiskKey +
                    ": " + reg.LastOpenError());
  }
  reg.WriteInteger("Disable Performance Counters", 0);
}

// A drive source that cannot be read (a broken $KALVEX_MACHINE file) stops the start with
// its message, instead of a service that quietly watches no drive.
void TTELMORAKALVEXSVC::CheckMachine() { CurrentMachine().DriveNumbers(); }

// Without a usable database the drives are listed with blank attribute names; the
// service runs all the same, and the administrator learns why.
void TTELMORAKALVEXSVC::CheckAttributeDataBase() const {
  const std::string fault =
      AttributeDataBaseFault(ServiceAttributeDataBase(), std::string(kServicePassphrase));
  if (!fault.empty()) LogMessage(fault + "; attribute names and explanations stay blank.");
}

void TTELMORAKALVEXSVC::ServiceStart(bool& started) {
  OutputDebugString("TELMORA SERVCICE STARTING...");
  try {
    CheckMachine();
    EnableDiskCounters();
    InitializePerformanceCounter();
    CheckWebServerStatus();
    CheckAttributeDataBase();
    HWND wnd = AllocateHWnd([this](TMessage& message) { WNDProc(message); });
    {
      std::lock_guard<std::mutex> lock(FLock);
      FSmartDrives = std::make_unique<TSmartDriveList>();
      FWnd = wnd;
    }
    auto polling = std::make_shared<TServiceThread>(std::make_shared<TWindowPoster>(wnd), FPauses);
    {
      std::lock_guard<std::mutex> lock(FLock);
      thread = std::move(polling);
    }
  } catch (...) {
    ReleaseAll();
    throw;
  }
  AllowLogUploads();
  started = true;
  OutputDebugString("TELMORA KALVEX SERVICE started!");
}

void TTELMORAKALVEXSVC::ServiceStop(bool& stopped) {
  ReleaseAll();
  stopped = true;
}

void TTELMORAKALVEXSVC::ServiceShutdown() { ReleaseAll(); }

void TTELMORAKALVEXSVC::ReleaseAll() {
  StopLogUploads();  // from here on no upload begins, so the wait below ends at once
  ClearPerformanceCounter();
  std::shared_ptr<TServiceThread> polling;
  HWND wnd;
  std::unique_ptr<TSmartDriveList> drives;
  {
    std::lock_guard<std::mutex> lock(FLock);
    polling.swap(thread);
    std::swap(wnd, FWnd);
    drives.swap(FSmartDrives);
  }
  if (polling) {
    polling->Cancel();
    CancelUrlRequests();  // an action waiting on a silent server must not hold the stop
    polling->WaitFor();
    WaitForUrlRequests();  // no upload outlives the stop
    polling.reset();       // an automation call may still hold it; the loop has ended either way
  }
  if (wnd) DeallocateHWnd(wnd);
}

void TTELMORAKALVEXSVC::ServiceAfterInstall() {
  CreateSystemGroup(kSettingsGroup);
  const std::string classId = GUIDToString(CLSID_KalvexSvs);
  TRegistry classes(HKEY_CLASSES_ROOT);
  if (classes.OpenKey("\\AppID\\" + classId, true)) classes.WriteString("LocalService", Name);
  if (classes.OpenKey("\\CLSID\\" + classId, true)) classes.WriteString("AppID", classId);

  TRegistry reg(HKEY_LOCAL_MACHINE);
  if (reg.OpenKey(kEventLogKey + Name, true)) {
    reg.WriteString("EventMessageFile", ProgramPath());
    reg.WriteInteger("TypesSupported", 7);
    reg.CloseKey();
  }
}

void TTELMORAKALVEXSVC::ServiceAfterUninstall() {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  const std::string key = kEventLogKey + Name;
  if (reg.KeyExists(key)) reg.DeleteKey(key);
}

}  // namespace kalvex
