#pragma once
// A small service framework in the manner of a Windows service application.
// Run() reads the switches ("-" or "/" followed by the name, any case):
//   REGSERVER / UNREGSERVER  register or remove the automation class, then end;
//   INSTALL / UNINSTALL      install or remove the systemd units (platform/service_install.h),
//                            then OnAfterInstall / OnAfterUninstall; SILENT keeps the
//                            confirmation off standard output (errors still go to stderr);
//   no switch                run the service in the foreground until SIGTERM or SIGINT.
// The service runs on a service thread of its own: OnStart, OnStop and every
// window message of that thread (platform/message_window.h) run there, one at
// a time. systemd has no pause and continue, so neither exists here; it also
// stops services at system shutdown with the same SIGTERM, so OnStop serves
// both a stop and a shutdown and OnShutdown runs only through Shutdown().

#include <signal.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/com.h"
#include "platform/system/message_window.h"
#include "platform/system/service_event_log.h"
#include "platform/system/service_install.h"

namespace kalvex {

enum class TServiceStatus { csStopped, csStartPending, csRunning, csStopPending };

class TService {
 public:
  // Blocks SIGTERM and SIGINT in the constructing thread, so threads started from
  // now on (servers registered before Run) leave the stop signals to Run; the
  // destructor restores that thread's mask.
  TService(std::string name, std::string displayName);
  ~TService();
  TService(const TService&) = delete;
  TService& operator=(const TService&) = delete;

  std::string Name;
  std::string DisplayName;
  TStartType StartType = TStartType::stAuto;
  std::string Documentation;  // the unit's Documentation URL; empty: none
  // The class whose registered socket starts the service on a client's connection
  // (a socket unit is written at INSTALL); none: no socket unit.
  std::optional<CLSID> ActivationClass;

  // Service thread. Clearing Started (or raising) refuses the start; a raised
  // error goes to the event log as "Service failed on start: <text>".
  std::function<void(TService& sender, bool& started)> OnStart;
  // Service thread. Clearing Stopped refuses the stop; the service keeps running.
  std::function<void(TService& sender, bool& stopped)> OnStop;
  std::function<void(TService& sender)> OnShutdown;
  std::function<void(TService& sender)> OnAfterInstall;
  std::function<void(TService& sender)> OnAfterUninstall;
  // REGSERVER / UNREGSERVER, and the registration made before INSTALL writes the units.
  std::function<void()> OnRegisterServer;
  std::function<void()> OnUnregisterServer;

  // Acts on the switches of the command line (without the program name) and
  // returns the process exit code. Threads started before the service object
  // was made must block SIGTERM and SIGINT themselves.
  int Run(const std::vector<std::string>& arguments);

  // Any thread, while running: the same as a stop signal / a system shutdown.
  void Stop();
  void Shutdown();

  TServiceStatus Status() const;
  // Writes to the event log under the service's name.
  void LogMessage(const std::string& message, TEventLogType type = TEventLogType::Error) const;

 private:
  int Install(bool silent);
  int Uninstall(bool silent);
  int Register(bool unregister);
  int RunService();
  void WaitForEnd(int signalFd);
  void ServiceThreadMain();
  bool StartOnServiceThread();
  void StopOnServiceThread(bool shutdown);
  void PostControl(bool shutdown);
  void SetStatus(TServiceStatus status);

  sigset_t constructorMask_;
  std::thread::id constructorThread_;
  mutable std::mutex mutex_;
  TServiceStatus status_ = TServiceStatus::csStopped;
  std::shared_ptr<MessageQueue> serviceQueue_;
  std::condition_variable threadReady_;  // the service thread has its queue, or has ended
  bool threadEnded_ = false;
  bool stopPosted_ = false;
  int exitCode_ = 0;
  int endedFd_ = -1;  // an eventfd written when the service thread ends
};

// FindCmdLineSwitch with "-" and "/" as introducers, ignoring case.
bool FindCmdLineSwitch(const std::vector<std::string>& arguments, const std::string& name);

}  // namespace kalvex
