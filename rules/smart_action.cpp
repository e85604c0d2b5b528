/*
 * Holds one action of an alert rule. Assign copies its settings from another action, and Execute
 * dispatches on the kind code to the private handler for that kind. Only the sound, URL and
 * program handlers get the test-mode flag. DefaultActionName maps each kind code to its German
 * display name.
 */
#include "rules/smart_action.h"

namespace kalvex {

TSmartAction::TSmartAction(TActionRule* rule) : FRule(rule) {}

// The rule pointer, parsed parameter and registry password stay, so the copy keeps its own rule.
void TSmartAction::Assign(const TSmartAction& action) {
  FName = action.FName;
  FActionType = action.FActionType;
  FParam = action.FParam;
  FActive = action.FActive;
}

void TSmartAction::Execute(bool testmode) {
  switch (FActionType) {
    case sa_showwarning:
      ShowWarning();
      break;
    case sa_playsound:
      PlayAlarmSound(testmode);
      break;
    case sa_launchurl:
      LaunchURL(testmode);
      break;
    case sa_launchprogram:
      LaunchProgram(testmode);
      break;
    case sa_sendemail:
      SendEMail();
      break;
    case sa_shutdown:
      ShutdownComputer();
      break;
    default:
      break;
  }
}

std::string DefaultActionName(int actionType) {
  switch (actionType) {
    case sa_showwarning:
      return "Warnung anzeigen";
    case sa_playsound:
      return "Sound abspielen";
    case sa_launchurl:
      return "URL aufrufen";
    case sa_launchprogram:
      return "Programm starten";
    case sa_sendemail:
      return "E-Mail senden";
    case sa_shutdown:
      return "Computer herunterfahren";
    default:
      return "";
  }
}

}  // namespace kalvex
