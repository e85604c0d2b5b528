#pragma once
// TGlobalConfigService: the service's monitoring and Remote Monitor settings, one
// object for the whole process, stored under HKEY_LOCAL_MACHINE. Every accessor,
// load and save takes the object's one lock, so any thread may use it.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "client/locales_key.h"
#include "settings/global_settings.h"

namespace kalvex {

inline constexpr const char* kServiceConfigKey =
    "Software\\Orvanta\\TELMORA\\Kalvex\\ServiceKeys\\";

class TGlobalConfigService : public TGlobalSettings {
 public:
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }

  // The base construction, then the defaults.
  TGlobalConfigService();

  int32_t Warning_Threshold_Health() const { return Get(fWarning_Threshold_health); }
  void SetWarning_Threshold_Health(int32_t v) { Set(fWarning_Threshold_health, v); }
  int32_t Critical_Threshold_Health() const { return Get(fCritical_Threshold_health); }
  void SetCritical_Threshold_Health(int32_t v) { Set(fCritical_Threshold_health, v); }
  int32_t Warning_Threshold_Perf() const { return Get(fWarning_Threshold_Perf); }
  void SetWarning_Threshold_Perf(int32_t v) { Set(fWarning_Threshold_Perf, v); }
  int32_t Critical_Threshold_Perf() const { return Get(fCritical_Threshold_Perf); }
  void SetCritical_Threshold_Perf(int32_t v) { Set(fCritical_Threshold_Perf, v); }
  int32_t Warning_Threshold_Temp() const { return Get(fWarning_Threshold_Temp); }
  void SetWarning_Threshold_Temp(int32_t v) { Set(fWarning_Threshold_Temp, v); }
  int32_t Critical_Threshold_Temp() const { return Get(fCritical_Threshold_Temp); }
  void SetCritical_Threshold_Temp(int32_t v) { Set(fCritical_Threshold_Temp, v); }
  int32_t ThreadUpdateInterval() const { return Get(FUpdateInterval); }
  void SetThreadUpdateInterval(int32_t v) { Set(FUpdateInterval, v); }
  std::string WebInterfacePW() const { return Get(FWebPassword); }
  void SetWebInterfacePW(const std::string& v) { Set(FWebPassword, v); }
  bool WebInterfaceActive() const { return Get(FWebInterfaceActive); }
  void SetWebInterfaceActive(bool v) { Set(FWebInterfaceActive, v); }
  int32_t WebInterfacePort() const { return Get(FWebInterfacePort); }
  void SetWebInterfacePort(int32_t v) { Set(FWebInterfacePort, v); }

  // Read from the locale value on every call; "EN" when there is none.
  std::string GetLanguage() const;
  // Writes the locale value only; raises when the registry refuses the write.
  void SetLanguage(const std::string& value);

  // The base operations under the object's lock.
  void LoadFromRegistry();
  void SaveToRegistry();
  void Release();

 private:
  template <class T>
  T Get(const T& field) const {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    return field;
  }
  template <class T>
  void Set(T& field, const T& value) {
    std::lock_guard<std::recursive_mutex> lock(FLock);
    field = value;
  }

  // Recursive: the published-property load and save run under it and may reach an accessor.
  mutable std::recursive_mutex FLock;
  int32_t fWarning_Threshold_health = 80;
  int32_t fCritical_Threshold_health = 40;
  int32_t fWarning_Threshold_Perf = 70;
  int32_t fCritical_Threshold_Perf = 30;
  int32_t fWarning_Threshold_Temp = 50;
  int32_t fCritical_Threshold_Temp = 70;
  int32_t FUpdateInterval = 300000;
  std::string FWebPassword;
  bool FWebInterfaceActive = false;
  int32_t FWebInterfacePort = 27018;
};

// The process's one configuration: created and loaded at start-up, saved and freed at
// the end. ServiceConfig raises while none exists.
TGlobalConfigService& ServiceConfig();
bool ServiceConfigExists();
// Creates the object with its registry location and loads it; a stored value that a
// property rejects ends the load there (the rest keep their defaults) and is reported
// on the debug channel. Does nothing while the object exists.
void CreateServiceConfig();
// Saves and frees the object, then empties RulesFileName.
void ReleaseServiceConfig();

// The full path of the rules file; set by the polling thread.
std::string RulesFileName();
void SetRulesFileName(const std::string& path);

}  // namespace kalvex
