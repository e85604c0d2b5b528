/*
 * Saves and loads a settings object's published properties as registry text values. A property
 * list built over the object supplies each property's name, kind and text, and a registry opened
 * at the root key and path stores them. Loading records the values it had to skip in FRejected,
 * and the next save leaves those stored texts alone until the property changes. Release performs
 * the final save and marks the object, so its destructor only reports what was left undone.
 */
#include "settings/global_settings.h"

#include <exception>
#include <optional>

#include "platform/base/debug_output.h"
#include "platform/base/errors.h"
#include "platform/text/str_to_int.h"
#include "settings/rtti_list.h"
#include "settings/rtti_prop.h"

namespace kalvex {

namespace {

constexpr const char* kNotOverridden =
    "TGlobalSettings.Create wurde nicht überschrieben! ForceSave ist ggf. FALSE! Bitte in der "
    "abgeleiteten GlobalSettings-Klasse die Create funktion überschreiben und INHERITED aufrufen!";

// Kinds written on save. Wide strings and static arrays have no text form that
// would load again, so they are neither written nor read.
constexpr TTypeKinds kStoredKinds =
    MakeTypeKinds({tkInteger, tkChar, tkEnumeration, tkFloat, tkString, tkSet, tkWChar, tkLString,
                   tkVariant, tkInt64, tkUString});

// The wrapper reads a bad integer text as 0; a stored one is refused instead, so
// a mistyped interval keeps its default rather than becoming 0.
bool IsLoadableText(TTypeKind kind, const std::string& text) {
  // Empty text is passed on to the property unchecked.
  if (text.empty()) return true;
  if (kind == tkInteger) return TryStrToInt(text).has_value();
  if (kind == tkInt64) return TryStrToInt64(text).has_value();
  return true;
}

}  // namespace

TClass TGlobalSettings::StaticClass() {
  static const TClassInfo info("TGlobalSettings", TPersistent::StaticClass(), {});
  return &info;
}

// Only this constructor sets FOverwrittenCreate. The SkipBaseCreate one leaves it false, which
// makes Release raise.
TGlobalSettings::TGlobalSettings()
    : FOverwrittenCreate(true), FForceSave(true), FRegRootKey(HKEY_CURRENT_USER) {}

TGlobalSettings::TGlobalSettings(SkipBaseCreate) {}

TGlobalSettings::~TGlobalSettings() {
  // A released object has already done its save or its report, so the destructor stays silent.
  if (FReleased) return;
  if (!FOverwrittenCreate) {
    OutputDebugString(kNotOverridden);
  } else if (!FRegPath.empty() && FForceSave) {
    OutputDebugString("TGlobalSettings freed without Release: settings under '" + FRegPath +
                      "' not saved");
  }
}

void TGlobalSettings::LoadFromRegistry() {
  if (FRegPath.empty()) return;
  TdvRTTIList list(this);
  TRegistry registry(FRegRootKey);
  registry.OpenKey(FRegPath, true);  // a key that cannot be opened simply holds no values
  // Each load starts a fresh record, so skips from an earlier load no longer hold back saves.
  FRejected.clear();
  std::string rejections;
  for (int i = 0; i < list.Count(); ++i) {
    TdvRTTIProp* prop = list.GetItem(i);
    // Read-only properties are skipped here but are still written by SaveToRegistry.
    if (!KindIn(prop->GetTypeKind(), kStoredKinds) || prop->ReadOnly()) continue;
    if (!registry.ValueExists(prop->GetName())) continue;
    if (std::optional<std::string> refusal = LoadValue(registry, *prop)) {
      // The property's text after the refused load is what a later save compares against. While
      // the two still match, the stored text is kept.
      FRejected[prop->GetName()] = prop->GetValue();
      rejections += (rejections.empty() ? "" : "; ") + *refusal;
    }
  }
  if (!rejections.empty()) throw Exception(rejections);
}

std::optional<std::string> TGlobalSettings::LoadValue(const TRegistry& registry,
                                                      TdvRTTIProp& prop) {
  const std::string name = prop.GetName();
  std::string text;
  try {
    text = registry.ReadString(name);
  } catch (const Exception& e) {
    return "The stored value " + name + " was skipped: " + e.Message();
  }
  // For example, "12a" for a tkInteger property is refused here instead of reaching SetValue.
  if (!IsLoadableText(prop.GetTypeKind(), text)) {
    return "The stored value " + name + " = \"" + text + "\" was skipped: '" + text +
           "' is not a valid integer value";
  }
  try {
    prop.SetValue(text);
  } catch (const Exception& e) {
    return "The stored value " + name + " = \"" + text + "\" was skipped: " + e.Message();
  }
  return std::nullopt;
}

void TGlobalSettings::SaveToRegistry() {
  if (FRegPath.empty()) return;
  TdvRTTIList list(this);
  TRegistry registry(FRegRootKey);
  registry.OpenKey(FRegPath, true);  // with no key open the first write raises
  for (int i = 0; i < list.Count(); ++i) {
    TdvRTTIProp* prop = list.GetItem(i);
    if (!KindIn(prop->GetTypeKind(), kStoredKinds)) continue;
    const std::string value = prop->GetValue();
    auto rejected = FRejected.find(prop->GetName());
    if (rejected != FRejected.end()) {
      if (rejected->second == value) continue;  // the stored text stays until the value changes
      FRejected.erase(rejected);
    }
    registry.WriteString(prop->GetName(), value);
  }
}

void TGlobalSettings::Release() {
  // This is set before anything can raise, so even a refused release keeps the destructor quiet.
  FReleased = true;
  if (!FOverwrittenCreate) throw Exception(kNotOverridden);
  if (FRegPath.empty() || !FForceSave) return;
  try {
    SaveToRegistry();
  } catch (const std::exception& e) {
    OutputDebugString(std::string("EX TGlobalSettings.Release: ") + e.what());
  }
}

}  // namespace kalvex
