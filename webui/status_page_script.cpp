/*
 * Fills a status page script's variables and host functions from the drive service.
 * RegisterScriptInterface declares Format, the variables of kVariables and two getters that index
 * FDeviceList and FSmartAttributeList. BindScriptVariables, which requires FService, then builds
 * those lists and sets every variable. It switches the service to FDeviceActive before the
 * attribute table and drive figures are read. Text passes through TextToAnsi before it reaches the
 * script, and fractions become percentages rounded up by PercentCeil and classed against the
 * service's thresholds.
 */
#include "webui/status_page_script.h"

#include <cmath>
#include <limits>

#include "client/attribute_flag_letters.h"
#include "client/kalvex_svc_intf.h"
#include "client/ole_check.h"
#include "platform/base/errors.h"
#include "platform/text/float_format.h"
#include "platform/text/format.h"
#include "platform/text/str_to_int.h"
#include "script/builtins.h"
#include "script/objects.h"
#include "script/ps_script.h"
#include "webui/template_text.h"

namespace kalvex {

namespace {

using script::HostArgs;
using script::ScriptStringList;
using script::Value;

// The variables in registration order, with their type names.
const struct {
  const char* name;
  const char* type;
} kVariables[] = {
    {"graphics", "String"},
    {"DeviceCount", "Integer"},
    {"SmartAttributeCount", "Integer"},
    {"deviceHealth", "Integer"},
    {"healthStatus", "String"},
    {"devicePerformance", "Integer"},
    {"performanceStatus", "String"},
    {"deviceTemperature", "Integer"},
    {"temperatureStatus", "String"},
    {"deviceName", "String"},
    {"deviceSerial", "String"},
    {"deviceFirmware", "String"},
    {"deviceCapacity", "String"},
    {"devicePartitionLetters", "String"},
};

// The entry must hold a ScriptStringList on the heap, as every one from NewEntry does; the cast is
// not checked.
ScriptStringList& AsList(const Value& entry) {
  return static_cast<ScriptStringList&>(*entry.heap());
}

// Script strings are ANSI, so UTF-8 from the service is converted first.
void SetText(TPSScript& s, const char* name, const std::string& utf8) {
  s.SetVarString(name, TextToAnsi(utf8));
}

}  // namespace

// Rounds up: 0.954 gives 95.4, then 96. NaN gives -100, and values beyond int32 (infinity
// included) are clamped to its range.
int32_t PercentCeil(double fraction) {
  double value = std::ceil(fraction * 100);
  if (std::isnan(value)) return -100;
  if (value <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

// Low values are bad here; critical is tested last and wins. With warning 50 and critical 20, 30
// is "warning" and 20 is "critical".
std::string LowFigureStatus(int32_t value, int32_t warning, int32_t critical) {
  std::string status = "good";
  if (warning >= value) status = "warning";
  if (critical >= value) status = "critical";
  return status;
}

// High values are bad here: with warning 50 and critical 60, 55 is "warning" and 60 is "critical".
std::string HighFigureStatus(int32_t value, int32_t warning, int32_t critical) {
  std::string status = "good";
  if (value >= warning) status = "warning";
  if (value >= critical) status = "critical";
  return status;
}

// Both bits 1 and 4 set give "healthperformance"; neither gives "info".
std::string AttributePictureName(int32_t flags) {
  if ((flags & 1) && (flags & 4)) return "healthperformance";
  if (flags & 1) return "health";
  if (flags & 4) return "performance";
  return "info";
}

// Bytes as GiB with two decimals: 500107862016 bytes give 465.76.
std::string CapacityText(int64_t bytes) {
  return Format("%.2f", {static_cast<double>(bytes) / 1024 / 1024 / 1024}, FormatSettings());
}

// The list keeps the new entry; the returned value is its last element.
Value TStatusPageScript::NewEntry(std::vector<Value>& list) {
  auto* entry = new ScriptStringList();
  entry->host_owned = true;
  list.push_back(Value::Heap(Value::Obj, entry));
  return list.back();
}

const Value& TStatusPageScript::Entry(const std::vector<Value>& list, int64_t index) {
  // Negative and too large indexes both go to RaiseListIndexError.
  if (index < 0 || index >= static_cast<int64_t>(list.size())) RaiseListIndexError(index);
  return list[static_cast<size_t>(index)];
}

void TStatusPageScript::RegisterScriptInterface(TPSScript& s) {
  s.AddFunction("function Format(const Format: string; const Args: array of const): string;",
                [](HostArgs& a) { return Value::S(script::ScriptFormat(a.Str(0), a[1])); });
  // Registered in kVariables order, between Format and the two getters.
  for (const auto& v : kVariables) s.AddRegisteredVariable(v.name, v.type);
  s.AddFunction("function GetDevice(DeviceID:Integer):TStringList;",
                [this](HostArgs& a) { return Entry(FDeviceList, a.Int(0)); });
  s.AddFunction("function GetSmartAttributes(DeviceID:Integer):TStringList;",
                [this](HostArgs& a) { return Entry(FSmartAttributeList, a.Int(0)); });
}

// Selects drives 0, 1, 2 and so on until the service refuses one; with two drives number 2 fails
// and the count is 2. The service's current drive is changed as a side effect.
int32_t TStatusPageScript::GetDeviceCount() {
  int32_t count = 0;
  for (;;) {
    int32_t ret = -1;
    OleCheck(FService->SetCurrentDrive(count, ret));
    if (ret != 0) return count;
    ++count;
  }
}

void TStatusPageScript::BuildDeviceList() {
  FDeviceList.clear();
  // The count is asked again here, apart from the DeviceCount variable.
  int32_t count = GetDeviceCount();
  for (int32_t number = 0; number < count; ++number) {
    int32_t ret = -1;
    // Each drive is selected before its model name is read.
    OleCheck(FService->SetCurrentDrive(number, ret));
    std::string name;
    OleCheck(FService->GetModelName(name));
    ScriptStringList& entry = AsList(NewEntry(FDeviceList));
    entry.Add("id=" + std::to_string(number));
    entry.Add("name=" + TextToAnsi(name));
    // The active drive's entry carries selected="selected" as its value; others carry an empty
    // one.
    entry.Add(number == FDeviceActive ? "active=selected=\"selected\"" : "active=");
  }
}

// The table comes in one call, so the page's rows all come from one refresh.
void TStatusPageScript::BuildAttributeList() {
  FSmartAttributeList.clear();
  std::vector<TAttributeTexts> rows;
  OleCheck(FService->GetAttributeTable(rows));
  static const struct {
    const char* key;
    int32_t column;
  } kPlain[] = {{"id=", 0},    {"name=", 1}, {"threshold=", 2}, {"value=", 3},
                {"worst=", 4}, {"raw=", 5},  {"maxvalue=", 6}};
  std::string line;  // each "key=value" is built here and copied into its list
  auto add = [&line](ScriptStringList& entry, std::string_view key, std::string_view value) {
    entry.Add(line.assign(key).append(value));
  };
  for (const TAttributeTexts& row : rows) {
    ScriptStringList& entry = AsList(NewEntry(FSmartAttributeList));
    // Columns 0 to 6 go out as text under the keys of kPlain.
    for (const auto& p : kPlain) add(entry, p.key, TextToAnsi(row[p.column]));
    double health = 0;
    // A health text that is not a number counts as 0, giving "health=0".
    if (!TryInvariantStrToFloat(row[8], health)) health = 0;
    add(entry, "health=", std::to_string(PercentCeil(health)));
    add(entry, "desc=", TextToAnsi(row[9]));
    // Column 7 holds the flags; an unreadable value gives 0, so no letters and the image "info".
    int32_t flags = StrToIntDef(row[7], 0);
    add(entry, "flags=", AttributeFlagLetters(flags));
    add(entry, "image=", AttributePictureName(flags));
  }
}

void TStatusPageScript::BindDriveFigures(TPSScript& s) {
  // Indexed [category][type]: categories 0, 1 and 2 serve health, performance and temperature
  // below, types 0 and 1 serve as warning and critical.
  int32_t thresholds[3][2] = {};
  for (int32_t category = 0; category < 3; ++category) {
    for (int32_t type = 0; type < 2; ++type)
      OleCheck(FService->GetThreshold(category, type, thresholds[category][type]));
  }
  double health = 0, performance = 0;
  int32_t temperature = 0;
  OleCheck(FService->GetHealth(0, health));
  OleCheck(FService->GetPerformance(0, performance));
  OleCheck(FService->GetTemperature(temperature));
  int32_t healthPercent = PercentCeil(health), performancePercent = PercentCeil(performance);
  s.SetVarInt("deviceHealth", healthPercent);
  SetText(s, "healthStatus", LowFigureStatus(healthPercent, thresholds[0][0], thresholds[0][1]));
  s.SetVarInt("devicePerformance", performancePercent);
  SetText(s, "performanceStatus",
          LowFigureStatus(performancePercent, thresholds[1][0], thresholds[1][1]));
  s.SetVarInt("deviceTemperature", temperature);
  SetText(s, "temperatureStatus",
          HighFigureStatus(temperature, thresholds[2][0], thresholds[2][1]));
}

void TStatusPageScript::BindScriptVariables(TPSScript& s) {
  if (FService == nullptr) throw Exception("No service object for the status page");
  s.SetVarInt("DeviceCount", GetDeviceCount());
  BuildDeviceList();
  int32_t ret = -1;
  // Building the lists left another drive selected; the active one is selected again so the
  // attribute table and the figures below describe it.
  OleCheck(FService->SetCurrentDrive(FDeviceActive, ret));
  BuildAttributeList();
  s.SetVarInt("SmartAttributeCount", AttributeEntryCount());
  BindDriveFigures(s);
  // graphics carries FRemotePath.
  SetText(s, "graphics", FRemotePath);
  std::string name, serial, firmware, letters;
  int64_t capacity = 0;
  OleCheck(FService->GetModelName(name));
  OleCheck(FService->GetSerial(serial));
  OleCheck(FService->GetFirmWare(firmware));
  OleCheck(FService->GetCapacity(capacity));
  OleCheck(FService->GetDriveLetters(letters));
  SetText(s, "deviceName", name);
  SetText(s, "deviceSerial", serial);
  SetText(s, "deviceFirmware", firmware);
  SetText(s, "deviceCapacity", CapacityText(capacity));
  SetText(s, "devicePartitionLetters", letters);
}

}  // namespace kalvex
