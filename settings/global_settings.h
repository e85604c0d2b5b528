#pragma once
// TGlobalSettings: the base of the programs' settings objects. Every published
// property of a descendant is stored as a REG_SZ text value, named after the
// property, under RegRootKey\RegPath.
//
// Release: the save at the end of an object's life must see the whole object,
// which a base destructor no longer does, so it is an explicit step: Release()
// (or FreeAndNil) before the object is deleted.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/registry/registry.h"
#include "settings/class_info.h"

namespace kalvex {

class TdvRTTIProp;

class TGlobalSettings : public TPersistent {
 public:
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }

  // The base construction: ForceSave on, root HKEY_CURRENT_USER, RegPath empty.
  TGlobalSettings();
  // Frees only; saving is Release's work. An object deleted without Release
  // reports on the debug channel what it did not do.
  ~TGlobalSettings() override;
  TGlobalSettings(const TGlobalSettings&) = delete;
  TGlobalSettings& operator=(const TGlobalSettings&) = delete;

  const std::string& RegPath() const { return FRegPath; }
  void SetRegPath(std::string path) { FRegPath = std::move(path); }
  HKEY RegRootKey() const { return FRegRootKey; }
  void SetRegRootKey(HKEY root) { FRegRootKey = root; }
  bool ForceSave() const { return FForceSave; }
  void SetForceSave(bool force) { FForceSave = force; }

  // Assigns every value stored under the key to its property, in name order. A
  // text a property rejects, or a value that is no text, is skipped (the property
  // keeps its value) and the load goes on; afterwards one Exception names every
  // skipped value with its text and error. Creates the key; does nothing while
  // RegPath is empty.
  void LoadFromRegistry();
  // Writes every published property that has a text form, in name order; the
  // first failing read or write stops the save with its error. A value the last
  // load skipped keeps its stored text until its property changes, so no default
  // replaces what the user stored. Does nothing while RegPath is empty.
  void SaveToRegistry();
  // The end of the object's life: raises the "nicht überschrieben" error when
  // the base construction did not run (and saves nothing); otherwise saves when
  // RegPath is set and ForceSave is on. A failed save is reported on the debug
  // channel and the release completes.
  void Release();

 protected:
  struct SkipBaseCreate {};
  // For a descendant whose construction leaves out the base construction:
  // every field stays at its zero value and Release refuses to save.
  explicit TGlobalSettings(SkipBaseCreate);

 private:
  bool FOverwrittenCreate = false;
  std::string FRegPath;
  bool FForceSave = false;
  HKEY FRegRootKey = HKEY_CURRENT_USER;
  bool FReleased = false;
  // Values the last load skipped: property name -> the property's value text then.
  std::map<std::string, std::string> FRejected;

  // Loads one stored value into its property; the refusal's text when it was skipped.
  static std::optional<std::string> LoadValue(const TRegistry& registry, TdvRTTIProp& prop);
};

// Releases `settings` (TGlobalSettings::Release) and frees it in every case;
// a refused release reaches the caller after the object is freed.
template <class T>
void FreeAndNil(std::unique_ptr<T>& settings) {
  std::unique_ptr<T> doomed = std::move(settings);
  if (doomed != nullptr) doomed->Release();
}

}  // namespace kalvex
