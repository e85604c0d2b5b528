#pragma once
// One action of an alert rule: its kind, whether it runs, its stored and its
// expanded parameter.

#include <string>

namespace kalvex {

class TActionRule;

// Action kind codes; each action has exactly one.
enum : int {
  sa_showwarning = 1,
  sa_playsound = 2,
  sa_launchurl = 4,
  sa_launchprogram = 8,
  sa_sendemail = 16,
  sa_shutdown = 32,
};

class TSmartAction {
 public:
  // A new action of `rule` (not owned) with every other field empty, zero or false.
  explicit TSmartAction(TActionRule* rule);

  // Copies Name, ActionType, Param and Active; ParsedParam, RegistryPSW and the rule stay.
  void Assign(const TSmartAction& action);
  // Runs this action by its kind; another kind does nothing.
  void Execute(bool testmode);

  bool Active() const { return FActive; }
  void SetActive(bool value) { FActive = value; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& value) { FName = value; }
  const std::string& Param() const { return FParam; }
  void SetParam(const std::string& value) { FParam = value; }
  const std::string& ParsedParam() const { return FParsedParam; }
  void SetParsedParam(const std::string& value) { FParsedParam = value; }
  int ActionType() const { return FActionType; }
  void SetActionType(int value) { FActionType = value; }
  const std::string& RegistryPSW() const { return FRegPSW; }
  void SetRegistryPSW(const std::string& value) { FRegPSW = value; }
  TActionRule* Rule() const { return FRule; }
  std::string HTMLString() const;

 private:
  void ShowWarning();
  void PlayAlarmSound(bool testmode);
  void LaunchURL(bool testmode);
  void LaunchProgram(bool testmode);
  void SendEMail();
  void ShutdownComputer();

  std::string FParam;
  int FActionType = 0;
  bool FActive = false;
  std::string FParsedParam;
  TActionRule* FRule;
  std::string FRegPSW;
  std::string FName;
};

// The default display name of a kind ("Warnung anzeigen" ...); empty for another code.
std::string DefaultActionName(int actionType);

}  // namespace kalvex
