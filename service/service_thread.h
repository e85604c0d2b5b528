#pragma once
// TServiceThread: the service's polling loop. Every cycle builds a fresh drive object
// for each physical drive that answers, checks the active alert rules against them
// and hands the list to the service window. It also keeps the rule set and gives it
// out and takes it in as rules XML.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rules/action_rules.h"
#include "service/locked_value.h"
#include "service/service_window.h"
#include "service/shared_drive.h"

namespace kalvex {

// How long the loop pauses; tests shorten them.
struct TPollingPauses {
  std::chrono::milliseconds Pass{100};    // between two passes of the loop
  std::chrono::milliseconds Retry{3000};  // after a first-start cycle that found no drive
};

// The drives built by the current cycle until the service takes them.
class TLockedDriveList {
 public:
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(FMutex); }
  // The list itself; only while holding Lock().
  TSmartDriveList& Items() { return FItems; }
  void Add(PSharedDrive drive);
  int Count();
  void Clear();

 private:
  std::mutex FMutex;
  TSmartDriveList FItems;
};

class TServiceThread {
 public:
  // Copies the settings from ServiceConfig and starts the thread at once. The window
  // receives WM_RECREATEPERFORMANCECOUNTERS and WM_UPDATESMARTDRIVES.
  explicit TServiceThread(std::shared_ptr<IServiceWindow> wnd, TPollingPauses pauses = {});
  // Cancels and waits for the thread; never to be run by the loop itself (so a window
  // must not hold the last reference while the loop posts to it).
  ~TServiceThread();
  TServiceThread(const TServiceThread&) = delete;
  TServiceThread& operator=(const TServiceThread&) = delete;

  // The loop notices the request at its next test.
  void Cancel();
  // Waits until the loop has ended (after Cancel).
  void WaitFor();

  // Makes the next pass measure the interval from tick 0.
  // A force that arrives while a cycle runs still starts the next cycle.
  void ForceUpdate() {
    FForcePending.SetValue(true);
    FLastUpdate.SetValue(0);
  }
  // The tick count at the end of the last cycle; 0 at start and after ForceUpdate.
  uint32_t GetLastUpdate() const { return FLastUpdate.Value(); }
  // The service has taken the last cycle's list.
  void SmartDrivesUpdated() { FSmartDrivesUpdated.SetValue(true); }
  // Copies thresholds, language and interval from ServiceConfig, then ForceUpdate.
  void UpdateSettings();
  // The hand-over: empties `list` and moves this cycle's drives into it, highest number first.
  void UpdateSmartDrives(TSmartDriveList& list);

  // The rule set as rules XML; empty while there is none.
  std::string GetRuleXMLString();
  // Replaces the rules by those of `s`, writes them to the rules file and forces a
  // cycle. A text that does not parse, or whose root is foreign, keeps the rules and
  // the file as they were.
  void SetRuleXMLString(const std::string& s);

 private:
  void Execute();
  void StartRules();
  void StopRules();
  bool CycleDue(bool firstStart, int retries);
  void RunCycle(bool& firstStart, int& retries);
  void ProbeDrives();
  PSharedDrive BuildDrive(int number);
  std::string DriveLanguage() const;
  // Firing rules, each a copy holding its alarm data, in the order they fired.
  using TAlarms = std::vector<std::unique_ptr<TActionRule>>;
  // Under the rule lock: adds the alarms of every active rule for every drive.
  void CheckRules(TAlarms& alarms);
  // The alarm of `rule` for `drive`; null when no threshold is crossed.
  std::unique_ptr<TActionRule> CheckDrive(const TSmartDrive& drive, const TActionRule& rule);
  // Without the rule lock, so a slow action holds up neither polling nor the rules
  // calls; a stop request skips the alarms not yet run.
  void RunAlarms(const TAlarms& alarms);
  // Sleeps, waking early on Cancel; false when cancelled.
  bool Pause(std::chrono::milliseconds duration);

  std::mutex FCritSection;  // the rule lock
  TLockedValue<int32_t> FCriticalThresholdHealth;
  TLockedValue<int32_t> FWarningThresholdHealth;
  TLockedValue<int32_t> FCriticalThresholdPerf;
  TLockedValue<int32_t> FWarningThresholdPerf;
  TLockedValue<int32_t> FCriticalThresholdTemp;
  TLockedValue<int32_t> FWarningThresholdTemp;
  TLockedValue<int32_t> FUpdateInterval;
  TLockedDriveList FSmartDrives;
  TLockedValue<uint32_t> FLastUpdate{0};
  TLockedValue<bool> FForcePending{false};  // a force arrived since the cycle began
  TLockedValue<bool> FCancel{false};
  std::shared_ptr<IServiceWindow> FWND;
  TLockedValue<bool> FSmartDrivesUpdated{true};
  TLockedValue<std::string> FLanguage;
  std::unique_ptr<TActionRules> FActionRules;  // guarded by FCritSection

  TPollingPauses FPauses;
  std::mutex FWakeMutex;
  std::condition_variable FWake;
  std::thread FThread;  // last: starts once everything above exists
};

}  // namespace kalvex
