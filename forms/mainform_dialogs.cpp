#include "forms/mainform_dialogs.h"

#include <QApplication>
#include <QMessageBox>

#include "desktop/product_constants.h"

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

void OpenAboutBox() {
  QMessageBox::about(QApplication::activeWindow(), "About",
                     QString::fromStdString(GetProductTitle() + " PRO"));
}

}  // namespace kalvex
