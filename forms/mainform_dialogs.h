#pragma once
// The windows the main window's buttons open: the two settings dialogs and the About box.

namespace kalvex {

void OpenAlarmSettings();
void OpenGeneralSettings();
// The About box with no community id, no additional text and the program's language.
void OpenAboutBox();

}  // namespace kalvex
