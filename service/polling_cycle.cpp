// One polling cycle: probe the drive numbers, build the drive objects, check the rules.

#include <algorithm>

#include "health/service_passphrase.h"
#include "platform/base/debug_output.h"
#include "platform/base/tick_count.h"
#include "platform/machine/device_control.h"
#include "platform/text/text_compare.h"
#include "service/service_folder.h"
#include "service/service_thread.h"

namespace kalvex {
namespace {

constexpr int kDriveNumbers = 256;

// Opening is only an existence test: it keeps drive objects away from missing numbers.
bool DriveExists(int number) {
  const std::string name = "\\\\.\\PhysicalDrive" + std::to_string(number);
  HANDLE handle = CreateFileW(std::u16string(name.begin(), name.end()), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, 0);
  if (handle == INVALID_HANDLE_VALUE) return false;
  CloseHandle(handle);
  return true;
}

}  // namespace

void TServiceThread::RunCycle(bool& firstStart, int& retries) {
  OutputDebugString("Starte Update");
  FForcePending.SetValue(false);  // this cycle answers every force made so far
  FWND->PostMessage(WM_RECREATEPERFORMANCECOUNTERS, 0, 0);
  FSmartDrives.Clear();
  // An error outside the per-drive steps ends the probe, never the hand-over.
  try {
    ProbeDrives();
    OutputDebugString("Checke Thresholds");
    TAlarms alarms;
    if (!FCancel.Value()) {
      std::lock_guard<std::mutex> lock(FCritSection);
      CheckRules(alarms);
    }
    RunAlarms(alarms);
  } catch (const std::exception& e) {
    OutputDebugString(std::string("EX Execute: ") + e.what());
  }
  OutputDebugString("Sende UpdateSmartDrives Message");
  if (FSmartDrives.Count() > 0 || retries >= 6) {
    firstStart = false;
  } else {
    ++retries;
    Pause(FPauses.Retry);
  }
  FSmartDrivesUpdated.SetValue(false);
  FWND->PostMessage(WM_UPDATESMARTDRIVES, 0, 0);
  FLastUpdate.SetValue(GetTickCount());
  // A force made during the cycle (new rules, thresholds) wants a cycle that sees it.
  if (FForcePending.Value()) FLastUpdate.SetValue(0);
}

void TServiceThread::ProbeDrives() {
  for (int i = 0; i < kDriveNumbers && !FCancel.Value(); ++i) {
    if (!DriveExists(i)) continue;
    OutputDebugString("Aktualisiere Laufwerke" + std::to_string(i));
    try {
      PSharedDrive drive = BuildDrive(i);
      const bool valid = drive->Drive.ValidData();
      OutputDebugString(std::string("Status") + (valid ? "True" : "False"));
      if (valid) {
        OutputDebugString("Laufwerk hinzuf\xC3\xBCgen:" + std::to_string(i));
        FSmartDrives.Add(std::move(drive));
      }
    } catch (const std::exception&) {
      // A drive that cannot be set up is simply not listed.
    }
  }
}

std::string TServiceThread::DriveLanguage() const {
  const std::string language = UpperCase(FLanguage.Value());
  return language == "EN" || language == "DE" ? language : "EN";
}

PSharedDrive TServiceThread::BuildDrive(int number) {
  auto shared = std::make_shared<TSharedDrive>();
  TSmartDrive& drive = shared->Drive;
  drive.SetLanguage(DriveLanguage());
  drive.SetDBPSW(std::string(kServicePassphrase));
  drive.SetHealthCalculationMethod(hcm_simple);
  drive.SetAttributeDataBase(ServiceFolder() + "smartattributes.dat");
  drive.SetDriveNum(number);
  drive.SetActive(true);
  return shared;
}

void TServiceThread::CheckRules(TAlarms& alarms) {
  auto lock = FSmartDrives.Lock();
  for (const PSharedDrive& shared : FSmartDrives.Items()) {
    const TSmartDrive& drive = shared->Drive;
    const std::string key = drive.Modelname() + "_" + drive.Serial();
    for (int r = 0; r < FActionRules->Count(); ++r) {
      const TActionRule& rule = *FActionRules->Get(r);
      if (!rule.Active()) continue;
      const auto& devices = rule.Devices();
      if (!devices.empty() &&
          std::none_of(devices.begin(), devices.end(),
                       [&key](const std::string& device) { return SameText(device, key); })) {
        continue;
      }
      if (auto alarm = CheckDrive(drive, rule)) alarms.push_back(std::move(alarm));
    }
  }
}

void TServiceThread::RunAlarms(const TAlarms& alarms) {
  for (const auto& alarm : alarms) {
    if (FCancel.Value()) return;
    alarm->Execute(false);
  }
}

}  // namespace kalvex
