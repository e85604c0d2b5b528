#include "desktop/settings_service_check.h"

#include <QCoreApplication>

#include "desktop/kalvex_svc_client.h"
#include "platform/base/errors.h"

namespace kalvex {

std::string ServiceUnreachableText() {
  return QCoreApplication::translate("SettingsServiceCheck",
                                     "Connection to Kalvex Service could not be established!")
      .toStdString();
}

void RequireServiceConnection() {
  if (!GetCOMService()) throw Exception(ServiceUnreachableText());
}

}  // namespace kalvex
