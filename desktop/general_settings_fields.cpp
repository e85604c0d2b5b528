/*
 * Converts between the general settings dialog's fields and the settings of the service and the
 * program. Loading reads strictly through GlobalConfig and clamps the values into the boxes'
 * limits. Applying clamps them again, sends each one through relayed writes and then saves the
 * program's own settings. Minutes and milliseconds convert by a factor of 60000 each way.
 */
#include "desktop/general_settings_fields.h"

#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>

#include "desktop/global_config_main.h"
#include "desktop/program_language.h"

namespace kalvex {

QStringList LanguageBoxItems() {
  QStringList items;
  FillLanguageList(items);
  return items;
}

int ClampToLimits(int64_t value, int min, int max) {
  // Clamping in 64 bits stops out-of-range values from wrapping, so 5000000000 with limits
  // 1..65535 gives 65535.
  return static_cast<int>(std::clamp<int64_t>(value, min, max));
}

int IntervalMinutesOf(int32_t milliseconds) {
  // For example, 150000 ms / 60000 gives 2 minutes, while 30000 ms gives 0 and is clamped up to 1.
  return ClampToLimits(milliseconds / 60000, kIntervalMinMinutes, kIntervalMaxMinutes);
}

std::string ComputerNetworkName() {
  char name[256] = {};
  // One byte is held back so the zeroed buffer stays null-terminated even when the name is cut
  // short.
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

std::string RemoteMonitorUrl(const std::string& host, int port) {
  return "http://" + host + ":" + std::to_string(port);
}

TGeneralSettingsFields LoadGeneralSettings() {
  const TServiceGeneralValues service = GlobalConfig().StrictGeneralValues();
  TGeneralSettingsFields fields;
  fields.RemotePort = ClampToLimits(service.Port, kRemotePortMin, kRemotePortMax);
  fields.RemoteActive = service.RemoteActive;
  fields.Url = RemoteMonitorUrl(ComputerNetworkName(), fields.RemotePort);
  fields.IntervalMinutes = IntervalMinutesOf(service.UpdateInterval);
  fields.LanguageIndex = LanguageCodeToIndex(LoadUILanguage());
  return fields;
}

bool GeneralPasswordsMatch(const TGeneralSettingsFields& fields) {
  return fields.Password == fields.Password2;
}

std::string GeneralPasswordMismatchText() {
  return QCoreApplication::translate(
             "GeneralSettings",
             "The passwords, you've entered for the Remote Monitor are not equal!")
      .toStdString();
}

void ApplyGeneralSettings(const TGeneralSettingsFields& fields) {
  TGlobalConfigMain& config = GlobalConfig();
  config.SetPort(ClampToLimits(fields.RemotePort, kRemotePortMin, kRemotePortMax));
  if (!fields.Password.empty()) config.SetRemotePassword(fields.Password);
  config.SetRemoteActive(fields.RemoteActive);
  std::string code = "EN";
  LanguageIndexToCode(fields.LanguageIndex, code);
  config.SetLanguage(code);
  SaveUILanguage(code);
  const int minutes =
      ClampToLimits(fields.IntervalMinutes, kIntervalMinMinutes, kIntervalMaxMinutes);
  // For example, 5 minutes is sent as 300000 ms.
  config.SetUpdateInterval(minutes * 60000);
  config.SaveToRegistry();
}

}  // namespace kalvex
