#pragma once
// The status page's script interface: the Format function, the drive and attribute
// lists handed out as string lists, and the fourteen variables describing the drives
// and the shown drive, all read through the page request's IKalvexSvc object.
// Used only inside the data module's serialized page rendering.

#include <cstdint>
#include <string>
#include <vector>

#include "client/attribute_flag_letters.h"
#include "client/ole_check.h"
#include "script/value.h"

namespace kalvex {

class IKalvexSvc;
class TPSScript;

class TStatusPageScript {
 public:
  explicit TStatusPageScript(std::string remotePath) : FRemotePath(std::move(remotePath)) {}

  // The drive the page shows; kept from page to page for every client.
  int32_t FDeviceActive = 0;

  // The page request's object; the hooks read through it while the page renders.
  void SetService(IKalvexSvc* svc) { FService = svc; }

  // OnImportFunctionVariables: Format, the variables, GetDevice, GetSmartAttributes.
  void RegisterScriptInterface(TPSScript& s);
  // OnBindVariables: rebuilds both lists and sets every variable. A failed call raises.
  void BindScriptVariables(TPSScript& s);

  // The drive count: numbers from 0 up while SetCurrentDrive reports a drive.
  int32_t GetDeviceCount();
  int DeviceEntryCount() const { return static_cast<int>(FDeviceList.size()); }
  int AttributeEntryCount() const { return static_cast<int>(FSmartAttributeList.size()); }

 private:
  void BuildDeviceList();
  void BuildAttributeList();
  void BindDriveFigures(TPSScript& s);
  static script::Value NewEntry(std::vector<script::Value>& list);
  static const script::Value& Entry(const std::vector<script::Value>& list, int64_t index);

  std::string FRemotePath;
  IKalvexSvc* FService = nullptr;
  std::vector<script::Value> FDeviceList;          // ScriptStringList entries, host-owned
  std::vector<script::Value> FSmartAttributeList;  // ScriptStringList entries, host-owned
};

// The fraction times 100, rounded up; not-a-number counts as not available (-100) and
// values beyond the 32-bit range are clamped.
int32_t PercentCeil(double fraction);
// "good", "warning" or "critical" for health or performance: a threshold at or above
// the value reaches that state, the critical test last.
std::string LowFigureStatus(int32_t value, int32_t warning, int32_t critical);
// The same for temperatures: the value at or above a threshold reaches that state.
std::string HighFigureStatus(int32_t value, int32_t warning, int32_t critical);
// "healthperformance", "health", "performance" or "info".
std::string AttributePictureName(int32_t flags);
// Bytes as GiB with two decimals in the process number format.
std::string CapacityText(int64_t bytes);

}  // namespace kalvex
