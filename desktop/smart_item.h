#pragma once
// TSmartItem: the desktop program's picture of one physical drive. It holds its
// own connection to the service (one server object), selects the drive number on
// it and keeps the figures of its last update. Its state is fixed at construction:
// no connection, connected but not valid (no such drive), or valid. User-interface
// thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "client/kalvex_svc_intf.h"

namespace kalvex {

class TSmartItem {
 public:
  // Connects (a failure leaves the client without connection), waits until the
  // service is initialised (up to 50 waits of 100 ms, handling the thread's events
  // between them, fewer when the program is asked to end; then the connection is
  // released), selects `number`, passes
  // `language` ("EN", "DE", ...) and, when the drive exists, updates. A failed result
  // of IsInitialized, SetCurrentDrive or SetLanguage raises EOleException; a
  // connection the service drops during construction counts as none.
  TSmartItem(int32_t number, const std::string& language);
  // Releases the connection.
  virtual ~TSmartItem();
  TSmartItem(const TSmartItem&) = delete;
  TSmartItem& operator=(const TSmartItem&) = delete;

  // Reads every figure again; false without connection (nothing changes) or when a
  // read fails (every figure becomes its neutral value).
  bool UpdateData();

  const std::string& Caption() const { return FCaption; }
  int32_t Number() const { return FNumber; }
  // Whether the service holds a drive with this number.
  bool isValid() const { return FIsValid; }
  const std::string& ModelName() const { return FModelname; }
  // A fraction (1.0 = 100 %), -1.0 when unknown.
  double Performance() const { return FPerformance; }
  void SetPerformance(double v) { FPerformance = v; }
  const std::string& Serial() const { return FSerial; }
  const std::string& Firmware() const { return FFirmware; }
  // Degrees Celsius, -1 when unknown.
  int32_t Temperature() const { return FTemperature; }
  void SetTemperature(int32_t v) { FTemperature = v; }
  // A fraction (1.0 = 100 %), -1.0 when unknown.
  double Health() const { return FHealth; }
  void SetHealth(double v) { FHealth = v; }
  // Bytes.
  int64_t Capacity() const { return FCapacity; }
  // The partitions' letters as the service returns them, each followed by a blank.
  const std::string& DriveString() const { return FDriveString; }
  // This client's connection; nullptr when it failed or was released.
  IKalvexSvc* COMService() const { return FCom.get(); }

 private:
  // Waits for the service, selects the drive and passes the language; false when
  // the connection is to be released (not initialised, or dropped).
  bool Connect(int32_t number, const std::string& language);
  // Asks IsInitialized until it answers 1 or the waits are used up; false when the
  // service dropped the connection.
  bool WaitForService(int32_t& initialized);
  bool ReadFigures();
  void ClearFigures();

  std::string FCaption;
  int32_t FNumber = 0;
  bool FIsValid = false;
  std::string FModelname;
  double FPerformance = -1.0;
  std::string FSerial;
  std::string FFirmware;
  int32_t FTemperature = -1;
  double FHealth = -1.0;
  int64_t FCapacity = 0;
  std::string FDriveString;
  std::unique_ptr<IKalvexSvc> FCom;
};

}  // namespace kalvex
