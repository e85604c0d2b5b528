#include "desktop/settings_refusal.h"

#include <QCoreApplication>

#include "desktop/kalvex_svc_client.h"

namespace kalvex {

bool IsSettingsRefusal(const std::exception& error) {
  const auto* ole = dynamic_cast<const EOleException*>(&error);
  return ole != nullptr && ole->ErrorCode == E_ACCESSDENIED;
}

std::string SettingsRefusalText() {
  return QCoreApplication::translate(
             "SettingsRefusal",
             "The KALVEX service did not let you change its settings; nothing was changed.\n\n"
             "It accepts changes only from root, from the service's own user and from members "
             "of the group \"kalvex\". Ask your administrator to add your account to that "
             "group (for example: sudo usermod -aG kalvex <your user name>), then log out and "
             "in again.")
      .toStdString();
}

}  // namespace kalvex
