/*
 * Gives one drive's view through its own service client. Construction gets the client, waits for
 * the service to initialise, selects the drive and the language, and reads the figures once when
 * the drive exists. Checked turns every failed result into an exception, except a dropped
 * connection, which the connect steps pass up as false so the constructor releases the client.
 * UpdateData reads all figures again through ReadFigures, and any failed read resets them all
 * through ClearFigures.
 */
#include "desktop/smart_item.h"

#include "desktop/kalvex_svc_client.h"
#include "desktop/event_wait.h"
#include "desktop/termination_request.h"

namespace kalvex {
namespace {

// Together up to 50 × 100 ms, about five seconds of waiting for the service.
constexpr int kMaxWaits = 50;
constexpr uint32_t kWaitMs = 100;

// A failed result raises, except a dropped connection, which answers false.
bool Checked(HRESULT hr) {
  if (hr == RPC_E_DISCONNECTED) return false;
  OleCheck(hr);
  return true;
}

}  // namespace

TSmartItem::TSmartItem(int32_t number, const std::string& language) : FNumber(number) {
  FCom = GetCOMService();
  // A failed Connect releases the client, so UpdateData and COMService see none afterwards.
  if (FCom && !Connect(number, language)) FCom.reset();
  ClearFigures();
  if (FIsValid) UpdateData();
}

bool TSmartItem::Connect(int32_t number, const std::string& language) {
  int32_t initialized = 0;
  if (!WaitForService(initialized) || initialized != 1) return false;
  // Starts at 1 so the drive counts as absent unless the service writes 0.
  int32_t missing = 1;
  if (!Checked(FCom->SetCurrentDrive(number, missing))) return false;
  FIsValid = missing == 0;
  if (Checked(FCom->SetLanguage(language))) return true;
  FIsValid = false;
  return false;
}

TSmartItem::~TSmartItem() = default;

bool TSmartItem::WaitForService(int32_t& initialized) {
  if (!Checked(FCom->IsInitialized(initialized))) return false;
  // The program's end request ends the wait: the client stays without connection.
  for (int waits = 0; initialized == 0 && waits < kMaxWaits && !TerminationRequested(); ++waits) {
    ProcessMessagesAndSleep(kWaitMs);
    if (!Checked(FCom->IsInitialized(initialized))) return false;
  }
  // The answer after the loop decides, and Connect accepts only 1.
  return Checked(FCom->IsInitialized(initialized));
}

bool TSmartItem::UpdateData() {
  if (!FCom) return false;
  if (ReadFigures()) return true;
  ClearFigures();
  return false;
}

bool TSmartItem::ReadFigures() {
  IKalvexSvc& svc = *FCom;
  // Caption and model name both come from GetModelName. The chain stops at the first failed read,
  // and UpdateData then clears the figures already read.
  return SUCCEEDED(svc.GetModelName(FCaption)) && SUCCEEDED(svc.GetModelName(FModelname)) &&
         SUCCEEDED(svc.GetFirmWare(FFirmware)) && SUCCEEDED(svc.GetSerial(FSerial)) &&
         SUCCEEDED(svc.GetHealth(0, FHealth)) && SUCCEEDED(svc.GetPerformance(0, FPerformance)) &&
         SUCCEEDED(svc.GetTemperature(FTemperature)) && SUCCEEDED(svc.GetCapacity(FCapacity)) &&
         SUCCEEDED(svc.GetDriveLetters(FDriveString));
}

void TSmartItem::ClearFigures() {
  FCaption.clear();
  FDriveString.clear();
  FModelname.clear();
  FFirmware.clear();
  FSerial.clear();
  FHealth = -1.0;
  FPerformance = -1.0;
  FTemperature = -1;
  FCapacity = 0;
}

}  // namespace kalvex
