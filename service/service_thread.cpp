/*
 * Runs the polling thread. The constructor copies the settings and starts Execute, which loads the
 * rules, then tests CycleDue and pauses on every pass until Cancel. Drives a cycle builds wait in
 * a locked list until the service takes them through UpdateSmartDrives. The rule set lives under
 * FCritSection and is shared by the loop and the XML calls. Cancel then WaitFor must end the
 * thread before the members go.
 */
#include "service/service_thread.h"

#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "platform/base/tick_count.h"
#include "platform/system/service_event_log.h"
#include "rules/email_settings.h"
#include "service/kalvex_service.h"
#include "service/service_config.h"
#include "service/service_state.h"

namespace kalvex {

void TLockedDriveList::Add(PSharedDrive drive) {
  std::lock_guard<std::mutex> lock(FMutex);
  FItems.push_back(std::move(drive));
}

int TLockedDriveList::Count() {
  std::lock_guard<std::mutex> lock(FMutex);
  return static_cast<int>(FItems.size());
}

void TLockedDriveList::Clear() {
  // Swapping out under the lock lets the drives be destroyed after it is released, so their
  // destructors never run with the list locked.
  TSmartDriveList doomed;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    doomed.swap(FItems);
  }
}

TServiceThread::TServiceThread(std::shared_ptr<IServiceWindow> wnd, TPollingPauses pauses)
    : FWND(std::move(wnd)), FPauses(pauses) {
  // Settings come first so the loop's first CycleDue reads a real interval; the thread starts
  // last.
  UpdateSettings();
  FThread = std::thread([this] { Execute(); });
}

TServiceThread::~TServiceThread() {
  Cancel();
  WaitFor();
}

void TServiceThread::Cancel() {
  {
    std::lock_guard<std::mutex> lock(FWakeMutex);
    // Set under FWakeMutex so a Pause between testing its predicate and waiting cannot miss the
    // notify.
    FCancel.SetValue(true);
  }
  FWake.notify_all();
}

void TServiceThread::WaitFor() {
  // Joining from the thread itself would deadlock, so the loop's own call returns without waiting.
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

bool TServiceThread::Pause(std::chrono::milliseconds duration) {
  std::unique_lock<std::mutex> lock(FWakeMutex);
  return !FWake.wait_for(lock, duration, [this] { return FCancel.Value(); });
}

void TServiceThread::UpdateSettings() {
  TGlobalConfigService& config = ServiceConfig();
  FCriticalThresholdHealth.SetValue(config.Critical_Threshold_Health());
  FWarningThresholdHealth.SetValue(config.Warning_Threshold_Health());
  FCriticalThresholdPerf.SetValue(config.Critical_Threshold_Perf());
  FWarningThresholdPerf.SetValue(config.Warning_Threshold_Perf());
  FCriticalThresholdTemp.SetValue(config.Critical_Threshold_Temp());
  FWarningThresholdTemp.SetValue(config.Warning_Threshold_Temp());
  FLanguage.SetValue(config.GetLanguage());
  FUpdateInterval.SetValue(config.ThreadUpdateInterval());
  ForceUpdate();
}

void TServiceThread::UpdateSmartDrives(TSmartDriveList& list) {
  auto lock = FSmartDrives.Lock();
  list.clear();
  TSmartDriveList& items = FSmartDrives.Items();
  // Popping from the back reverses the order in which the cycle added the drives.
  while (!items.empty()) {
    list.push_back(std::move(items.back()));
    items.pop_back();
  }
}

std::string TServiceThread::GetRuleXMLString() {
  std::lock_guard<std::mutex> lock(FCritSection);
  return FActionRules ? FActionRules->SaveToXMLString() : std::string();
}

std::string TServiceThread::SetRuleXMLString(const std::string& s) {
  std::string refusal;
  {
    std::lock_guard<std::mutex> lock(FCritSection);
    // No rule set exists before the loop's StartRules or after StopRules; the call then changes
    // nothing and returns no refusal.
    if (!FActionRules) return "";
    // Loading into a scratch set keeps the rules and the file when the text is refused.
    TActionRules loaded;
    if (loaded.LoadFromXMLString(s, &refusal)) {
      FActionRules->LoadFromXMLString(s);
      FActionRules->SaveToFile(RulesFileName());
    } else {
      OutputDebugString("SetRuleXMLString: the rules XML was refused; the rules stay unchanged");
    }
  }
  // Outside the rule lock, and forced even when the text was refused.
  ForceUpdate();
  return refusal;
}

void TServiceThread::StartRules() {
  std::lock_guard<std::mutex> lock(FCritSection);
  FActionRules = std::make_unique<TActionRules>();
  // The chosen path is published so SetRuleXMLString saves to the same file.
  SetRulesFileName(PrepareRulesFile());
  TActionRules::RemoveStaleTempFiles(RulesFileName());
  // A missing file leaves the set empty; a broken one is reported and kept for its owner to mend.
  const std::string refusal = FActionRules->LoadFromFile(RulesFileName());
  if (!refusal.empty()) {
    OutputDebugString("EX LoadFromFile: " + refusal);
    ReportEvent(kServiceName, TEventLogType::Error, refusal + " The service runs without rules.");
  }
  FActionRules->SetRegistryPSW(std::string(kEmailSettingsPassphrase));
}

void TServiceThread::StopRules() {
  std::lock_guard<std::mutex> lock(FCritSection);
  FActionRules.reset();
}

void TServiceThread::Execute() {
  StartRules();
  FLastUpdate.SetValue(0);
  bool firstStart = true;
  int retries = 0;
  OutputDebugString("Thread EXECUTE beginnt");
  while (!FCancel.Value()) {
    OutputDebugString(std::string("FSmartDrivesUpdated.Value:") +
                      (FSmartDrivesUpdated.Value() ? "True" : "False"));
    // Nothing a cycle raises may end the service's main loop.
    try {
      if (CycleDue(firstStart, retries)) RunCycle(firstStart, retries);
    } catch (const std::exception& e) {
      OutputDebugString(std::string("EX Execute: ") + e.what());
    }
    // Paused after every pass, due or not, so the loop never spins.
    Pause(FPauses.Pass);
  }
  StopRules();
}

bool TServiceThread::CycleDue(bool firstStart, int retries) {
  const uint32_t elapsed = GetTickCount() - FLastUpdate.Value();
  // Unsigned subtraction wraps across a tick-counter rollover. Example: interval 300000, last
  // update 1000, now 302001 gives 301001, so a cycle is due once the service has taken the
  // previous list.
  if (int64_t{FUpdateInterval.Value()} < int64_t{elapsed} && FSmartDrivesUpdated.Value()) {
    return true;
  }
  // Otherwise, on first start with no drive yet, up to five retries are allowed.
  return firstStart && retries < 5 && FSmartDrives.Count() == 0;
}

}  // namespace kalvex
