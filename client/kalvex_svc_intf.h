#pragma once
// IKalvexSvc: the service's automation interface, its type library identity and
// its DISPIDs. Methods appear in interface order; each returns an HRESULT and
// hands its results through the out-parameters. On failure the description is
// left in the calling thread's error information (GetErrorInfoText).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/com.h"

namespace kalvex {

// {1BCF8BF1-6258-4DDE-905F-14C14AE14890}
inline constexpr GUID LIBID_kalvexsvc{{0x1B, 0xCF, 0x8B, 0xF1, 0x62, 0x58, 0x4D, 0xDE, 0x90, 0x5F,
                                       0x14, 0xC1, 0x4A, 0xE1, 0x48, 0x90}};
// {D81B2F25-3492-4527-9523-66E724480980}
inline constexpr GUID IID_IKalvexSvc{{0xD8, 0x1B, 0x2F, 0x25, 0x34, 0x92, 0x45, 0x27, 0x95, 0x23,
                                      0x66, 0xE7, 0x24, 0x48, 0x09, 0x80}};
// {807C32F0-FF76-4C3E-BABC-38AF802BDC89}
inline constexpr GUID CLSID_KalvexSvs{{0x80, 0x7C, 0x32, 0xF0, 0xFF, 0x76, 0x4C, 0x3E, 0xBA, 0xBC,
                                       0x38, 0xAF, 0x80, 0x2B, 0xDC, 0x89}};
inline constexpr const char* kKalvexSvsProgID = "kalvexsvc.KalvexSvs";

namespace dispid {
inline constexpr DISPID SetCurrentDrive = 201;
inline constexpr DISPID GetAttributeInformation = 202;
inline constexpr DISPID LastUpdate = 203;
inline constexpr DISPID GetAttributeCount = 204;
inline constexpr DISPID SetLanguage = 205;
inline constexpr DISPID GetHealth = 206;
inline constexpr DISPID GetPerformance = 207;
inline constexpr DISPID GetTemperature = 208;
inline constexpr DISPID GetModelName = 209;
inline constexpr DISPID GetFirmWare = 210;
inline constexpr DISPID GetCapacity = 211;
inline constexpr DISPID GetSerial = 212;
inline constexpr DISPID GetPartitionCount = 213;
inline constexpr DISPID GetPartitionInformation = 214;
inline constexpr DISPID SendLogToURL = 215;
inline constexpr DISPID IsNewDrive = 216;
inline constexpr DISPID GetPowerOnHours = 217;
inline constexpr DISPID IsDriveInDB = 218;
inline constexpr DISPID SetUpdateInterval = 219;
inline constexpr DISPID GetUpdateInterval = 220;
inline constexpr DISPID SetThreshold = 221;
inline constexpr DISPID GetThreshold = 222;
inline constexpr DISPID SaveRuleXML = 223;
inline constexpr DISPID LoadRuleXML = 224;
inline constexpr DISPID IsInitialized = 225;
inline constexpr DISPID GetDriveActivity = 226;
inline constexpr DISPID GetDriveLetters = 227;
inline constexpr DISPID GetLanguage = 228;
inline constexpr DISPID ActivateWebInterface = 229;
inline constexpr DISPID GetWebInterfaceStatus = 230;
}  // namespace dispid

// The columns of one attribute as GetAttributeInformation gives them, attType 0 to 9.
inline constexpr int32_t kAttributeColumns = 10;
using TAttributeTexts = std::array<std::string, kAttributeColumns>;

class IKalvexSvc {
 public:
  virtual ~IKalvexSvc() = default;
  virtual HRESULT SetCurrentDrive(int32_t drivenum, int32_t& ret) = 0;
  virtual HRESULT GetAttributeInformation(int32_t attindex, int32_t attType, std::string& info) = 0;
  virtual HRESULT GetAttributeCount(int32_t& count) = 0;
  virtual HRESULT SetLanguage(const std::string& lang) = 0;
  virtual HRESULT GetHealth(int32_t method, double& health) = 0;
  virtual HRESULT GetPerformance(int32_t method, double& perf) = 0;
  virtual HRESULT GetTemperature(int32_t& temp) = 0;
  virtual HRESULT GetModelName(std::string& name) = 0;
  virtual HRESULT GetFirmWare(std::string& firmware) = 0;
  virtual HRESULT GetCapacity(int64_t& capacity) = 0;
  virtual HRESULT GetSerial(std::string& serial) = 0;
  virtual HRESULT GetPartitionCount(int32_t& count) = 0;
  virtual HRESULT GetPartitionInformation(int32_t partition, int32_t infotype,
                                          std::string& data) = 0;
  virtual HRESULT SendLogToURL(const std::string& url) = 0;
  virtual HRESULT IsNewDrive(int32_t& known) = 0;
  virtual HRESULT IsDriveInDB(int32_t& inDB) = 0;
  virtual HRESULT LastUpdate(uint32_t& tickcount) = 0;
  virtual HRESULT GetPowerOnHours(int32_t& hours) = 0;
  virtual HRESULT SetUpdateInterval(int32_t interval) = 0;
  virtual HRESULT GetUpdateInterval(int32_t& interval) = 0;
  virtual HRESULT SetThreshold(int32_t category, int32_t threshtype, int32_t value) = 0;
  virtual HRESULT GetThreshold(int32_t category, int32_t threshtype, int32_t& result) = 0;
  virtual HRESULT SaveRuleXML(const std::string& xml) = 0;
  virtual HRESULT LoadRuleXML(std::string& xml) = 0;
  virtual HRESULT IsInitialized(int32_t& res) = 0;
  virtual HRESULT GetDriveActivity(int32_t activitytype, int32_t& read) = 0;
  virtual HRESULT GetDriveLetters(std::string& letters) = 0;
  virtual HRESULT ActivateWebInterface(bool Active, const std::string& InterfacePassword,
                                       int32_t Port) = 0;
  virtual HRESULT GetWebInterfaceStatus(bool& IsActive, int32_t& Port, bool& pswset) = 0;
  virtual HRESULT GetLanguage(std::string& language) = 0;

  // Not an automation method: every column of every attribute of the selected drive.
  // This one asks GetAttributeCount and GetAttributeInformation call by call; the
  // service's own object reads the whole table under one lock of the drive, so that
  // its rows come from one refresh.
  virtual HRESULT GetAttributeTable(std::vector<TAttributeTexts>& rows);
};

// The calling thread's error information: the description of the last failed call.
void SetErrorInfoText(std::string text);
// Returns the description and clears it.
std::string GetErrorInfoText();

// A new object of the registered server (another process), over the automation layer.
HRESULT CreateKalvexSvc(std::unique_ptr<IKalvexSvc>& svc);

}  // namespace kalvex
