/*
 * Keeps the service's single TGlobalConfigService and a rules file name. CreateServiceConfig
 * builds the object once and loads it from HKEY_LOCAL_MACHINE. ServiceConfig hands it out and
 * throws while none exists, and ReleaseServiceConfig frees it and empties the rules file name.
 * StaticClass lists the published names under which the settings layer stores each field. Loading,
 * saving and releasing hold the object's recursive lock, while the language bypasses it and goes
 * straight to the registry.
 */
#include "service/service_config.h"

#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "platform/system/service_event_log.h"
#include "service/kalvex_service.h"
#include "service/service_folder.h"
#include "settings/published.h"

namespace kalvex {
namespace {

// Null until CreateServiceConfig installs an object.
std::unique_ptr<TGlobalConfigService>& ConfigInstance() {
  static std::unique_ptr<TGlobalConfigService> instance;
  return instance;
}

std::mutex& RulesFileMutex() {
  static std::mutex mutex;
  return mutex;
}

// Read and written only under RulesFileMutex.
std::string& RulesFileText() {
  static std::string path;
  return path;
}

}  // namespace

TClass TGlobalConfigService::StaticClass() {
  using C = TGlobalConfigService;
  // Built once on the first call; Language is published through its accessor pair, so it is read
  // from and written to the locale key instead of a field.
  static const TClassInfo info(
      "TGlobalConfigService", TGlobalSettings::StaticClass(),
      {
          Published("Warning_Threshold_Health", &C::fWarning_Threshold_health),
          Published("Critical_Threshold_Health", &C::fCritical_Threshold_health),
          Published("Warning_Threshold_Perf", &C::fWarning_Threshold_Perf),
          Published("Critical_Threshold_Perf", &C::fCritical_Threshold_Perf),
          Published("Warning_Threshold_Temp", &C::fWarning_Threshold_Temp),
          Published("Critical_Threshold_Temp", &C::fCritical_Threshold_Temp),
          Published("ThreadUpdateInterval", &C::FUpdateInterval),
          Published("Language", &C::GetLanguage, &C::SetLanguage),
          Published("WebInterfacePW", &C::FWebPassword),
          Published("WebInterfaceActive", &C::FWebInterfaceActive),
          Published("WebInterfacePort", &C::FWebInterfacePort),
      });
  return &info;
}

TGlobalConfigService::TGlobalConfigService() = default;

// The language lives only in the registry, which serializes its own access, so
// neither accessor takes the object's lock: web requests read it concurrently.
std::string TGlobalConfigService::GetLanguage() const {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  const std::string name = ServiceProgramFileName();
  // The value name is the program's file name; "EN" is returned when the key cannot be opened or
  // the value is missing.
  if (reg.OpenKey(kLocalesKey, true) && reg.ValueExists(name)) return reg.ReadString(name);
  return "EN";
}

void TGlobalConfigService::SetLanguage(const std::string& value) {
  TRegistry reg(HKEY_LOCAL_MACHINE);
  const std::string name = ServiceProgramFileName();
  // Every client sets the language; an unchanged value costs no write.
  if (reg.OpenKey(kLocalesKey, true) && reg.GetDataType(name) == TRegDataType::rdString &&
      reg.ReadString(name) == value) {
    return;
  }
  reg.WriteString(name, value);  // raises when no key could be opened
}

void TGlobalConfigService::LoadFromRegistry() {
  // The mutex is recursive, so a thread that already holds it can take it again without blocking.
  std::lock_guard<std::recursive_mutex> lock(FLock);
  TGlobalSettings::LoadFromRegistry();
}

void TGlobalConfigService::SaveToRegistry() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  TGlobalSettings::SaveToRegistry();
}

void TGlobalConfigService::Release() {
  std::lock_guard<std::recursive_mutex> lock(FLock);
  TGlobalSettings::Release();
}

TGlobalConfigService& ServiceConfig() {
  // Throws before CreateServiceConfig has run.
  if (!ConfigInstance()) throw Exception("The service configuration does not exist");
  return *ConfigInstance();
}

bool ServiceConfigExists() { return ConfigInstance() != nullptr; }

void CreateServiceConfig() {
  // A second call keeps the existing object and does not load it again.
  if (ConfigInstance()) return;
  auto config = std::make_unique<TGlobalConfigService>();
  config->SetRegPath(kServiceConfigKey);
  config->SetRegRootKey(HKEY_LOCAL_MACHINE);
  // A failed load does not stop the creation: the object is still installed, and the error goes to
  // the debug channel and the Application event log.
  try {
    config->LoadFromRegistry();
  } catch (const std::exception& e) {
    // The values it names keep their defaults for this run and their stored text.
    OutputDebugString(std::string("EX LoadFromRegistry: ") + e.what());
    ReportEvent(
        kServiceName, TEventLogType::Error,
        std::string("Settings under HKEY_LOCAL_MACHINE\\") + kServiceConfigKey + ": " + e.what());
  }
  // The object is installed only after loading, so ServiceConfigExists stays false while it loads.
  ConfigInstance() = std::move(config);
}

void ReleaseServiceConfig() {
  FreeAndNil(ConfigInstance());
  // The rules file name is emptied together with the configuration.
  SetRulesFileName("");
}

std::string RulesFileName() {
  std::lock_guard<std::mutex> lock(RulesFileMutex());
  // Returns a copy taken under the mutex, so a concurrent SetRulesFileName cannot change it while
  // it is being read.
  return RulesFileText();
}

void SetRulesFileName(const std::string& path) {
  std::lock_guard<std::mutex> lock(RulesFileMutex());
  RulesFileText() = path;
}

}  // namespace kalvex
