#pragma once
// TTELMORAKALVEXSVC: the service class. Its start enables the disk counters in
// the registry, creates the disk activity counters, applies the Remote Monitor
// settings, makes the hidden window and starts the polling thread; the window
// takes each cycle's drive list over, and the automation objects answer from that
// list through IServiceHost. Stop and shutdown release everything once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/system/message_window.h"
#include "platform/system/service_control.h"
#include "service/service_host.h"
#include "service/service_thread.h"
#include "service/web_server_control.h"

namespace kalvex {

inline constexpr const char* kServiceName = "TELMORAKALVEXSVC";
inline constexpr const char* kServiceDisplayName = "TELMORA KALVEX Service";
inline constexpr const char* kServiceDocumentation = "https://www.orvanta.com";
// The group whose members may change the service's settings; -INSTALL creates it.
inline constexpr const char* kSettingsGroup = "kalvex";
inline constexpr const char* kPerfDiskKey =
    "\\SYSTEM\\CurrentControlSet\\Services\\PerfDisk\\Performance";
inline constexpr const char* kEventLogKey =
    "\\SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application\\";

class TDrivePerformanceCounters;

class TTELMORAKALVEXSVC : public TService, public IServiceHost {
 public:
  // Sets the floating-point control word of the calling thread (and so of every
  // thread it starts afterwards) to all exceptions masked; the destructor restores it.
  explicit TTELMORAKALVEXSVC(TPollingPauses pauses = {});
  ~TTELMORAKALVEXSVC() override;

  // The Remote Monitor's server, or null for none. It must outlive its use here:
  // clear it before destroying the server.
  void SetWebServer(IWebServerControl* server);

  // IServiceHost; any thread.
  PSharedDrive GetSmartInstance(int32_t num) override;
  uint32_t LastUpdate() override;
  bool isReady() override { return FisReady; }
  std::shared_ptr<TServiceThread> Thread() override;
  std::shared_ptr<TDrivePerformanceCounters> PerfCounter() override;
  // One call at a time; an error is reported on the debug channel only.
  void CheckWebServerStatus() override;

  // The event handlers; ServiceStart and ServiceStop run on the service thread.
  // A failed start releases what it made and raises.
  void ServiceStart(bool& started);
  void ServiceStop(bool& stopped);
  void ServiceShutdown();
  void ServiceAfterInstall();
  void ServiceAfterUninstall();

  void InitializePerformanceCounter();
  void RecreatePerformanceCounters();
  void ClearPerformanceCounter();

 private:
  class TWindowPoster;

  void WNDProc(TMessage& message);
  void WMUpdateSmartDrives();
  void EnableDiskCounters();
  void CheckMachine();
  void CheckAttributeDataBase() const;
  void ReleaseAll();

  std::mutex FLock;  // the drive-list lock: guards every field below it
  std::shared_ptr<TServiceThread> thread;
  std::unique_ptr<TSmartDriveList> FSmartDrives;
  HWND FWnd;
  std::shared_ptr<TDrivePerformanceCounters> FPerfCounter;

  std::atomic<bool> FisReady{false};
  uint16_t FoldWord = 0;
  TPollingPauses FPauses;
  std::mutex FWebLock;  // one CheckWebServerStatus at a time; guards FWebServer
  IWebServerControl* FWebServer = nullptr;
};

}  // namespace kalvex
