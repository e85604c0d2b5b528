#include "forms/mainform_dialogs.h"

#include "desktop/program_language.h"
#include "forms/info_form.h"

#if __has_include("forms/alarm_settings.h")
#include "forms/alarm_settings.h"
#include "forms/general_settings.h"
#else
namespace kalvex {
void ShowAlarmSettings();
void ShowGeneralSettings();
}  // namespace kalvex
#endif

namespace kalvex {

void OpenAlarmSettings() { ShowAlarmSettings(); }

void OpenGeneralSettings() { ShowGeneralSettings(); }

void OpenAboutBox() { ShowInfo("", "", LoadUILanguage()); }

}  // namespace kalvex
