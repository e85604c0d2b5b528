#pragma once
// TSmartDrive: the model of one physical disk drive. Switching it on reads its
// identity and its two S.M.A.R.T. sectors through WMI, parses them into attribute
// records, names them from the attribute database and computes temperature,
// health and performance. The drive takes no locks: whoever shares it between
// threads keeps writes (Language) apart from readers. Errors of WMI and of a
// malformed explanation in the attribute database leave the write that caused the
// reading (Active, DriveNum, SourceType, Language, HealthCalculationMethod).

#include <cstdint>
#include <memory>
#include <string>

#include "health/device_info.h"
#include "health/smart_attribute.h"
#include "health/smart_types.h"

namespace pugi {
class xml_node;
}

namespace kalvex {

class THttpPost;

struct TSmartDriveTestAccess;

class TSmartDrive {
 public:
  TSmartDrive();
  ~TSmartDrive();
  TSmartDrive(const TSmartDrive&) = delete;
  TSmartDrive& operator=(const TSmartDrive&) = delete;

  // Switching on reads the device at once; switching off clears nothing.
  bool Active() const { return FActive; }
  void SetActive(bool value);
  int32_t DriveNum() const { return FDriveNum; }
  // Reads the device again when active, even for the same number.
  void SetDriveNum(int32_t value);
  TSourceType SourceType() const { return FSourceType; }
  // Always reads again, active or not.
  void SetSourceType(TSourceType value);
  bool DriveKnown() const { return FDriveKnown; }
  const TSmartAttributes& Attributes() const { return FAttributes; }
  TSmartAttributes& Attributes() { return FAttributes; }
  void SetAttributes(const TSmartAttributes& value) { FAttributes.Assign(value); }
  ThealthCalculationMethod HealthCalculationMethod() const { return FHealthCalculationMethod; }
  // Recomputes texts, normal values and figures from the stored sectors.
  void SetHealthCalculationMethod(ThealthCalculationMethod value);
  const std::string& Manufacturer() const { return FManufacturer; }
  void SetManufacturer(const std::string& value) { FManufacturer = value; }
  const std::string& Serial() const { return FSerial; }
  const std::string& Modelname() const { return FModelname; }
  const std::string& Firmware() const { return FFirmware; }
  int32_t UpTimeHours() const { return FUpTimeHours; }
  // Each lettered partition's letter followed by one blank.
  std::string DriveLetters() const;
  int32_t TemperatureC() const { return FTemperature; }
  double Health() const { return FHealth; }
  double Performance() const { return FPerformance; }
  const std::string& RawDataStatus() const { return FRawDataStatus; }
  const std::string& RawDataThreshold() const { return FRawDataThreshold; }
  const std::string& EqualsDrive() const { return FEqualsDrive; }
  double EqualError() const { return FEqualError; }
  // "id=max;" for every record whose normal maximum is 0 or more.
  std::string MaxNormalValues() const;
  bool ValidData() const { return FValidData; }
  const std::string& Language() const { return FLanguage; }
  // Ignored when empty or unchanged (case-sensitive); otherwise reloads the attribute texts.
  void SetLanguage(const std::string& value);
  // Null until the first successful device reading.
  const TDeviceInfo* DeviceInfos() const { return FdeviceInfo.get(); }
  const std::string& DBPSW() const { return FDBPSW; }
  void SetDBPSW(const std::string& value) { FDBPSW = value; }
  const std::string& AttributeDataBase() const { return FAttributeDataBase; }
  void SetAttributeDataBase(const std::string& value) { FAttributeDataBase = value; }

  // The first record with that identifier; null when there is none.
  TSmartAttribute* GetAttributeByID(int32_t id) const;

  // Drive log (one small XML document with the identity and both raw sectors).
  // Raises when the file cannot be written. A new file is readable by its owner only.
  void SaveLogToFile(const std::string& path) const;
  // Takes identity and sectors from the log when it is readable, then recomputes from them.
  void LoadLogFromFile(const std::string& path);
  // Posts the log as a multipart form; every error of the request is swallowed.
  void SendLogToURL(const std::string& url) const;
  // SendLogToURL in two steps: the request made ready now (it holds its own copy of the
  // log, and a later CancelUrlRequests ends it) and sent later, possibly on another
  // thread, with every error swallowed; null when no request can be made.
  std::unique_ptr<THttpPost> PrepareLogUpload(const std::string& url) const;
  static void SendLogUpload(THttpPost& upload);
  // The drive log's file name "<model>_<firmware>_<serial>.dat", safe whatever the drive
  // reports: each text cut at its first NUL, "/", control characters and direction
  // controls replaced by "_", and so is a leading ".". When that changed a text (or
  // dropped more than NUL padding), when the model or firmware holds "_" or a text
  // holds "~", or when the name would pass 255 bytes, the texts are cut to fit (never
  // inside a UTF-8 sequence) and "~" and 16 hexadecimal digits of a SHA-256 digest of
  // the three texts go before ".dat": no two drives share a name.
  std::string LogFileName() const;

  // Records this drive's normal maxima in the attribute database file (saved as plain XML).
  void AddDriveToDatabase();

 private:
  friend struct TSmartDriveTestAccess;

  void RefreshData();
  void ReadIdentity(std::string& pnpDeviceId, bool& found);
  bool QueryFailurePredict(const std::string& className, const std::string& pattern,
                           std::string& vendorSpecific) const;
  void ParseRawData(const std::string& statusText, const std::string& thresholdText);
  void ParseThresholds(const std::string& thresholdText);
  void CalcTotals();
  void LoadAttributeTexts();
  struct TDriveMatch;
  void MatchDriveDatabase();
  void ConsiderDrive(const pugi::xml_node& maker, const pugi::xml_node& drive, TDriveMatch& match);
  double CalcEqualError(const std::string& defaults) const;
  void ApplyDataBaseDefaults(const std::string& defaults);
  std::string BuildLogXML() const;

  std::string FModelname;
  std::string FSerial;
  int32_t FTemperature = 0;
  double FHealth = 0.0;
  int32_t FUpTimeHours = 0;
  double FPerformance = 0.0;
  std::string FDeviceName;
  bool FValidData = false;
  int32_t FDriveNum = 0;
  bool FActive = false;
  TSmartAttributes FAttributes;
  std::string FAttributeDataBase;
  std::string FLanguage = "DE";
  std::string FFirmware;
  std::string FRawDataThreshold;
  std::string FRawDataStatus;
  TSourceType FSourceType = st_device;
  ThealthCalculationMethod FHealthCalculationMethod = hcm_simple;
  bool FDriveKnown = false;
  std::string FManufacturer;
  std::string FEqualsDrive;
  double FEqualError = 0.0;
  int32_t FLastUpTimeHours = 0;
  uint32_t FLastUpTimeTick = 0;
  std::unique_ptr<TDeviceInfo> FdeviceInfo;
  std::string FDBPSW;
};

}  // namespace kalvex
