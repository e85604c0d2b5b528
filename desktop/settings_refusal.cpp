/*
 * Recognises the service's access-denied OLE error and builds the translated messages the settings
 * dialogs show for it: a specific lead sentence, then the same paragraph on admission.
 */
#include "desktop/settings_refusal.h"

#include <QCoreApplication>

#include "desktop/kalvex_svc_client.h"

namespace kalvex {

bool IsSettingsRefusal(const std::exception& error) {
  // Only an EOleException carrying E_ACCESSDENIED counts; any other error, OLE or not, gives
  // false.
  const auto* ole = dynamic_cast<const EOleException*>(&error);
  return ole != nullptr && ole->ErrorCode == E_ACCESSDENIED;
}

namespace {

// Who the service admits, and how to be admitted, after `lead`.
std::string WithAdmission(const char* lead) {
  // Callers mark the lead with QT_TRANSLATE_NOOP in this same context, so it is looked up here at
  // run time.
  return QCoreApplication::translate("SettingsRefusal", lead).toStdString() + "\n\n" +
         QCoreApplication::translate(
             "SettingsRefusal",
             "It admits only root, the service's own user and members of the group \"kalvex\". "
             "Ask your administrator to add your account to that group (for example: sudo "
             "usermod -aG kalvex <your user name>), then log out and in again.")
             .toStdString();
}

}  // namespace

std::string SettingsRefusalText() {
  return WithAdmission(QT_TRANSLATE_NOOP(
      "SettingsRefusal",
      "The KALVEX service did not let you change its settings; nothing was changed."));
}

std::string AlarmSettingsRefusalText() {
  return WithAdmission(QT_TRANSLATE_NOOP(
      "SettingsRefusal",
      "The KALVEX service keeps its alarm settings to its administrators; they cannot be "
      "shown to you."));
}

}  // namespace kalvex
