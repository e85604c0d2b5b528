/*
 * Gives the translated message the settings dialogs show when the service cannot be reached.
 */
#include "desktop/settings_service_check.h"

#include <QCoreApplication>

namespace kalvex {

std::string ServiceUnreachableText() {
  return QCoreApplication::translate("SettingsServiceCheck",
                                     "Connection to Kalvex Service could not be established!")
      .toStdString();
}

}  // namespace kalvex
