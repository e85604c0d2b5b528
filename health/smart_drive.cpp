/*
 * Reads one physical drive's identity and raw S.M.A.R.T. sectors through WMI and turns them into
 * attribute records and totals. Setters decide how much is redone: RefreshData re-queries WMI
 * unless the source is a file, then always parses, loads texts and computes totals in that order.
 * ReadIdentity fills model, serial and firmware and yields the PnP device id, whose escaped form
 * selects the instances of the two failure-predict classes. The status class's Active flag alone
 * decides ValidData, and the thresholds are fetched only when it is set.
 */
#include "health/smart_drive.h"

#include "health/serial_number.h"
#include "platform/base/debug_output.h"
#include "platform/machine/wmi_query.h"
#include "platform/text/text_compare.h"
#include "platform/text/text_convert.h"

namespace kalvex {
namespace {

// Removes every occurrence of `part`, compared without regard to letter case.
std::string RemoveAllNoCase(const std::string& text, const std::string& part) {
  // Matches are found in the upper-cased copy but cut from the original text, and the search
  // resumes after each match, so matches never overlap.
  std::string upper = UpperCase(text);
  std::string upperPart = UpperCase(part);
  std::string result;
  size_t from = 0;
  for (size_t at = upper.find(upperPart); at != std::string::npos;
       at = upper.find(upperPart, from)) {
    result += text.substr(from, at - from);
    from = at + part.size();
  }
  return result + text.substr(from);
}

// WQL string literals need each backslash doubled, as in the PnP id used for the LIKE pattern.
std::string DoubleBackslashes(const std::string& text) {
  std::string result;
  for (char c : text) {
    result += c;
    if (c == '\\') result += '\\';
  }
  return result;
}

// The property values of the first instance, each with its name; empty when none was found.
std::vector<std::pair<std::string, std::string>> FirstInstance(const std::string& nameSpace,
                                                               const std::string& wql) {
  WmiTable table;
  std::vector<std::pair<std::string, std::string>> properties;
  // Row 0 holds the property names and row 1 the first instance's values; no result or no instance
  // row gives an empty list.
  if (WmiQuery(".", nameSpace, wql, table) <= 0 || table.size() < 2) return properties;
  // Pairs only as far as the shorter row reaches.
  for (size_t i = 0; i < table[0].size() && i < table[1].size(); ++i) {
    properties.emplace_back(table[0][i], table[1][i]);
  }
  return properties;
}

}  // namespace

TSmartDrive::TSmartDrive() : FAttributes(this) {}

TSmartDrive::~TSmartDrive() = default;

void TSmartDrive::SetActive(bool value) {
  // An unchanged value returns early, so switching on twice reads the device only once.
  if (value == FActive) return;
  FActive = value;
  if (FActive) RefreshData();
}

void TSmartDrive::SetDriveNum(int32_t value) {
  FDriveNum = value;
  // The literal already has its backslashes doubled for the WQL query in ReadIdentity.
  FDeviceName = "\\\\\\\\.\\\\PHYSICALDRIVE" + std::to_string(value);
  if (FActive) RefreshData();
}

void TSmartDrive::SetSourceType(TSourceType value) {
  FSourceType = value;
  RefreshData();
}

void TSmartDrive::SetHealthCalculationMethod(ThealthCalculationMethod value) {
  FHealthCalculationMethod = value;
  // Only texts and totals are redone; the stored sectors are not read again.
  LoadAttributeTexts();
  CalcTotals();
}

void TSmartDrive::SetLanguage(const std::string& value) {
  if (value.empty() || value == FLanguage) return;
  FLanguage = value;
  // Totals are not recomputed here.
  LoadAttributeTexts();
}

std::string TSmartDrive::DriveLetters() const {
  std::string letters;
  if (!FdeviceInfo) return letters;
  for (int i = 0; i < FdeviceInfo->PartitionCount(); ++i) {
    char16_t letter = FdeviceInfo->GetPartition(i).DriveLetter();
    // A letter of 0 marks a partition without one.
    if (letter != 0) letters += Utf16ToUtf8(std::u16string(1, letter)) + " ";
  }
  return letters;
}

TSmartAttribute* TSmartDrive::GetAttributeByID(int32_t id) const {
  for (const auto& attribute : FAttributes) {
    if (attribute->AttributeID() == id) return attribute.get();
  }
  return nullptr;
}

void TSmartDrive::RefreshData() {
  FValidData = false;
  // With st_file the WMI reading is skipped and the stored sector texts, such as those from a
  // loaded log, are parsed again.
  if (FSourceType != st_file) {
    std::string pnpDeviceId;
    bool found = false;
    ReadIdentity(pnpDeviceId, found);
    // Cleared even when no drive instance was found, so an unknown drive parses to no records.
    FRawDataStatus.clear();
    FRawDataThreshold.clear();
    if (found) {
      if (FdeviceInfo) OutputDebugString("Gebe DeviceInfo frei");
      // The device information is rebuilt only for a found drive; otherwise the earlier object
      // stays.
      FdeviceInfo.reset();
      OutputDebugString("Hole DeviceInfo Daten");
      FdeviceInfo = std::make_unique<TDeviceInfo>(FDriveNum, true);
      OutputDebugString("Hole Smart-Daten");
      // "%" lets the pattern match any InstanceName that begins with the PnP device id.
      std::string pattern = DoubleBackslashes(pnpDeviceId) + "%";
      FValidData =
          QueryFailurePredict("MSStorageDriver_FailurePredictData", pattern, FRawDataStatus);
      if (FValidData) {
        QueryFailurePredict("MSStorageDriver_FailurePredictThresholds", pattern, FRawDataThreshold);
      }
    }
  }
  ParseRawData(FRawDataStatus, FRawDataThreshold);
  LoadAttributeTexts();
  CalcTotals();
}

// Model, serial and firmware from Win32_DiskDrive; without an instance the model
// and serial keep their values.
void TSmartDrive::ReadIdentity(std::string& pnpDeviceId, bool& found) {
  OutputDebugString("Hole Win32_DiskDrive Daten");
  auto properties = FirstInstance(
      "root\\CIMV2", "SELECT * FROM Win32_DiskDrive WHERE DeviceID=\"" + FDeviceName + "\"");
  // Only the firmware is reset, which is why a missing instance leaves it empty while model and
  // serial remain.
  FFirmware.clear();
  found = !properties.empty();
  if (!found) return;
  OutputDebugString("Daten wurden gefunden");
  for (const auto& [name, value] : properties) {
    if (SameText(name, "pnpdeviceid")) pnpDeviceId = value;
    if (SameText(name, "FirmwareRevision")) FFirmware = value;
    if (SameText(name, "SerialNumber")) FSerial = DecodeSerialNumber(value);
    if (SameText(name, "Model")) {
      // " ATA Device" is removed before " SCSI Disk Device".
      FModelname = RemoveAllNoCase(RemoveAllNoCase(value, " ATA Device"), " SCSI Disk Device");
    }
  }
}

bool TSmartDrive::QueryFailurePredict(const std::string& className, const std::string& pattern,
                                      std::string& vendorSpecific) const {
  auto properties = FirstInstance(
      "root\\WMI", "SELECT * From " + className + " where InstanceName Like \"" + pattern + "\"");
  bool active = false;
  for (const auto& [name, value] : properties) {
    // True only for the text "true" in any case; a missing Active property leaves the query
    // inactive.
    if (SameText(name, "Active")) active = SameText(value, "true");
    // A missing VendorSpecific property leaves the output as the caller passed it.
    if (SameText(name, "VendorSpecific")) vendorSpecific = value;
  }
  return active;
}

}  // namespace kalvex
