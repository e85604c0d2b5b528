#pragma once
// An alert rule: threshold levels, figures and drives it fires for, its six
// actions, and the alarm data of the match it runs for.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/smart_action.h"

namespace kalvex {

class TActionRule {
 public:
  // Empty key list, Thresholds 3, Categories 7, active, six inactive actions of kinds 1..32.
  TActionRule();
  TActionRule(const TActionRule&) = delete;
  TActionRule& operator=(const TActionRule&) = delete;

  // Copies keys, Thresholds, Categories, Name and Active, and replaces the actions
  // by copies of the given rule's; RegistryPSW and the alarm data stay.
  void Assign(const TActionRule& rule);

  // Raises the list-index error outside 0..ActionCount-1.
  TSmartAction* GetAction(int index) const;
  int ActionCount() const { return static_cast<int>(FActions.size()); }
  // The first action of that kind, or nullptr.
  TSmartAction* GetActionByType(int aType) const;

  // `mask` with its placeholders expanded from the alarm data.
  std::string ParseParams(const std::string& mask) const;
  // `mask` as a command line: every placeholder's value is quoted so that it stays
  // literally inside one word, whatever quotes or blanks it holds.
  std::string ParseCommandLine(const std::string& mask) const;
  // `mask` as a URL: its own text encoded as UrlEncode does, every placeholder's
  // value percent-encoded as one URL component.
  std::string ParseUrl(const std::string& mask) const;
  // The parameter an action runs with: expanded as its kind reads it.
  std::string ExpandedParam(const TSmartAction& action) const;
  // Runs the active actions in list order, each with its expanded parameter.
  void Execute(bool testmode);
  std::string HTMLString() const;

  const std::vector<std::string>& Devices() const { return FDevices; }
  void SetDevices(const std::vector<std::string>& keys) { FDevices = keys; }
  int Thresholds() const { return FThresholds; }
  void SetThresholds(int value) { FThresholds = value; }
  int Categories() const { return FCategories; }
  void SetCategories(int value) { FCategories = value; }
  const std::string& Name() const { return FName; }
  void SetName(const std::string& value) { FName = value; }
  bool Active() const { return FActive; }
  void SetActive(bool value) { FActive = value; }
  const std::string& WarningText() const { return FWarningText; }
  void SetWarningText(const std::string& value) { FWarningText = value; }
  const std::string& Model() const { return FModel; }
  void SetModel(const std::string& value) { FModel = value; }
  const std::string& Serial() const { return FSerial; }
  void SetSerial(const std::string& value) { FSerial = value; }
  double Health() const { return Fhealth; }
  void SetHealth(double value) { Fhealth = value; }
  double Performance() const { return FPerformance; }
  void SetPerformance(double value) { FPerformance = value; }
  int Temperature() const { return FTemperature; }
  void SetTemperature(int value) { FTemperature = value; }
  const std::string& RegistryPSW() const { return FRegPSW; }
  // Stores the passphrase and hands it to every action.
  void SetRegistryPSW(const std::string& value);

 private:
  // Each placeholder with its value, in the order of expansion.
  std::vector<std::pair<std::string_view, std::string>> Placeholders() const;

  std::vector<std::unique_ptr<TSmartAction>> FActions;
  std::vector<std::string> FDevices;
  int FThresholds = 3;
  int FCategories = 7;
  std::string FName;
  bool FActive = true;
  std::string FWarningText;
  std::string FModel;
  double FPerformance = 0;
  int FTemperature = 0;
  double Fhealth = 0;
  std::string FSerial;
  std::string FRegPSW;
};

}  // namespace kalvex
