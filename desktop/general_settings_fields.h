#pragma once
// What the general settings dialog decides, without widgets: the values it
// shows, the limits of its number boxes, and the order it applies them in.

#include <QStringList>
#include <cstdint>
#include <string>

namespace kalvex {

// The polling interval box counts minutes within these limits.
inline constexpr int kIntervalMinMinutes = 1;
inline constexpr int kIntervalMaxMinutes = 60;
// The Remote Monitor port box holds a TCP port.
inline constexpr int kRemotePortMin = 1;
inline constexpr int kRemotePortMax = 65535;

struct TGeneralSettingsFields {
  int IntervalMinutes = kIntervalMinMinutes;
  int LanguageIndex = 0;
  bool RemoteActive = false;
  int RemotePort = kRemotePortMin;
  std::string Url;  // read-only: made once when the dialog opens
  std::string Password;
  std::string Password2;
};

// The language box's entries; an entry's index is its language index.
QStringList LanguageBoxItems();
// A number box's value: the nearest limit outside min..max.
int ClampToLimits(int64_t value, int min, int max);
// Whole minutes of a millisecond interval (remainder dropped), within the box's limits.
int IntervalMinutesOf(int32_t milliseconds);
// The computer's network name; empty when it cannot be read.
std::string ComputerNetworkName();
// "http://<host>:<port>".
std::string RemoteMonitorUrl(const std::string& host, int port);

// Reads port, switch, interval (GlobalConfig) and the program's language; the
// URL shows this computer's name; both passwords empty. Raises when the service
// cannot be reached, rather than give its neutral values.
TGeneralSettingsFields LoadGeneralSettings();
// Whether OK may apply: the two passwords equal, letter case included.
bool GeneralPasswordsMatch(const TGeneralSettingsFields& fields);
// The message shown when they differ.
std::string GeneralPasswordMismatchText();
// Sends port, password (only when one was typed), switch, the service's language,
// stores the program's language, sends the interval and saves the program's own
// settings, in that order. The first failed call raises and stops the rest.
void ApplyGeneralSettings(const TGeneralSettingsFields& fields);

}  // namespace kalvex
