#pragma once
// TGlobalConfigMain: the desktop program's settings object. Its published
// properties are the program's own settings (text values under
// HKEY_CURRENT_USER\GetProductRegPath); the service's settings are relayed: every
// read and write makes its own connection to the service (GetCOMService), makes
// its one or two calls and releases it.
//
// Relayed reads give 0, false or "" when no connection can be made, or when the
// service refuses the call or drops the connection; relayed writes do nothing
// without a connection. Any other failed result raises EOleException.
// The settings dialogs read strictly (StrictGeneralValues, StrictAlarmValues):
// there no connection and a dropped one raise Exception(ServiceUnreachableText()),
// and a refused call raises its EOleException (IsSettingsRefusal).

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "settings/global_settings.h"

namespace kalvex {

// What the general settings dialog shows of the service's settings.
struct TServiceGeneralValues {
  int32_t Port = 0;
  bool RemoteActive = false;
  int32_t UpdateInterval = 0;
};

// What the alarm settings dialog shows of the service's settings: the rules
// document and the thresholds health, performance, temperature, each warning
// before critical.
struct TServiceAlarmValues {
  std::string ActionXML;
  std::array<int32_t, 6> Thresholds{};
};

class TGlobalConfigMain : public TGlobalSettings {
 public:
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }

  // The base construction, then the defaults.
  TGlobalConfigMain();

  // --- Published: the program's own settings ---
  bool ShowGuardOnTop() const { return FShowGuardOnTop; }
  void SetShowGuardOnTop(bool v) { FShowGuardOnTop = v; }
  // Whether the autostart entry "TELMORA KALVEX" exists; no field of its own.
  bool AutoStartWithWindows() const;
  // true writes the entry for "varoruzeri" in ExePath (raises when it cannot be
  // written); false removes it.
  void SetAutoStartWithWindows(bool v);
  const std::string& VisibleDrives() const { return FVisibleDrives; }
  void SetVisibleDrives(const std::string& v) { FVisibleDrives = v; }
  // Whether the main window has the service upload the log of a drive seen for the first time.
  bool SubmitLog() const { return FSubmitLog; }
  void SetSubmitLog(bool v) { FSubmitLog = v; }
  int32_t Transparenz() const { return FTransparenz; }
  void SetTransparenz(int32_t v) { FTransparenz = v; }
  bool UseScrollLock() const { return FUseScrollLock; }
  void SetUseScrollLock(bool v) { FUseScrollLock = v; }
  bool ShowWelcome() const { return FShowWelcome; }
  void SetShowWelcome(bool v) { FShowWelcome = v; }

  // --- Relayed to the service: thresholds in percent or degrees Celsius ---
  int32_t Warning_Threshold_Health() const { return Threshold(0, 0); }
  void SetWarning_Threshold_Health(int32_t v) { SetThreshold(0, 0, v); }
  int32_t Critical_Threshold_Health() const { return Threshold(0, 1); }
  void SetCritical_Threshold_Health(int32_t v) { SetThreshold(0, 1, v); }
  int32_t Warning_Threshold_Perf() const { return Threshold(1, 0); }
  void SetWarning_Threshold_Perf(int32_t v) { SetThreshold(1, 0, v); }
  int32_t Critical_Threshold_Perf() const { return Threshold(1, 1); }
  void SetCritical_Threshold_Perf(int32_t v) { SetThreshold(1, 1, v); }
  int32_t Warning_Threshold_Temp() const { return Threshold(2, 0); }
  void SetWarning_Threshold_Temp(int32_t v) { SetThreshold(2, 0, v); }
  int32_t Critical_Threshold_Temp() const { return Threshold(2, 1); }
  void SetCritical_Threshold_Temp(int32_t v) { SetThreshold(2, 1, v); }
  // The threshold of a category (0 health, 1 performance, 2 temperature) and type
  // (0 warning, 1 critical).
  int32_t Threshold(int32_t category, int32_t type) const;
  void SetThreshold(int32_t category, int32_t type, int32_t value);
  // The service's polling interval in milliseconds.
  int32_t UpdateInterval() const;
  void SetUpdateInterval(int32_t v);
  // The Remote Monitor's port; a write keeps its active state and password.
  int32_t Port() const;
  void SetPort(int32_t v);
  // Whether the Remote Monitor is on; a write keeps its port and password.
  bool RemoteActive() const;
  void SetRemoteActive(bool v);
  // "SET" when the service holds a password, else empty. A write sends the MD5
  // digest of the text (also of an empty one) and keeps port and active state.
  std::string RemotePassword() const;
  void SetRemotePassword(const std::string& v);
  // The rules document the service keeps.
  std::string ActionXML() const;
  void SetActionXML(const std::string& v);
  // Strict reads of what the settings dialogs show: no connection or a dropped one
  // raises Exception(ServiceUnreachableText()), a refused call its EOleException, so
  // neutral values are never shown as the service's and written back over the real ones.
  TServiceGeneralValues StrictGeneralValues() const;
  TServiceAlarmValues StrictAlarmValues() const;
  // Has the service report attribute texts in `code` and keep it as its language.
  void SetLanguage(const std::string& code);

 private:
  bool FShowGuardOnTop = false;
  std::string FVisibleDrives = "all";
  bool FSubmitLog = true;
  int32_t FTransparenz = 20;
  bool FUseScrollLock = true;
  bool FShowWelcome = true;
};

// The digest the service stores for a Remote Monitor password (PasswordDigest).
std::string RemotePasswordDigest(const std::string& password);

// The program's one settings object; raises Exception while none exists.
TGlobalConfigMain& GlobalConfig();
bool GlobalConfigExists();
// The program's start: creates the object (HKEY_CURRENT_USER, GetProductRegPath)
// and loads it, and arranges ReleaseGlobalConfig for the program's end (return
// from main or exit). A stored text a property rejects is reported on the debug
// channel and keeps that property's default; the other stored values still load.
// Does nothing while the object exists.
void CreateGlobalConfig();
// The program's end: saves every published property (Release) and frees the object.
void ReleaseGlobalConfig();

}  // namespace kalvex
