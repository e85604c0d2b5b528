// Stand-ins for the settings dialogs' entry points, so the main window links while
// the dialogs live elsewhere; the dialogs' own definitions replace this file.

namespace kalvex {

void ShowAlarmSettings() {}
void ShowGeneralSettings() {}

}  // namespace kalvex
