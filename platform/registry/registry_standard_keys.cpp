/*
 * Gives a writable local-machine hive the few keys listed in kSystemKeys, creating each one that
 * FindKey does not find.
 */
#include "platform/registry/registry_standard_keys.h"

#include "platform/registry/registry_hive.h"
#include "platform/registry/registry_location.h"

namespace kalvex {

namespace {

// Below HKEY_LOCAL_MACHINE; HKEY_CLASSES_ROOT is its Software\Classes.
constexpr const char* kSystemKeys[] = {
    "SYSTEM\\CurrentControlSet\\Services\\PerfDisk\\Performance",
    "SYSTEM\\CurrentControlSet\\Services\\Eventlog\\Application",
    "Software\\Classes\\AppID",
    "Software\\Classes\\CLSID",
};

}  // namespace

void AddStandardKeys(RegistryHive& hive) {
  if (hive.ReadOnly() || hive.Path() != HiveDatabasePath(HKEY_LOCAL_MACHINE)) return;
  for (const char* key : kSystemKeys) {
    const KeyPath path = *SplitKeyPath(key);
    // Keys that already exist are left untouched, so calling this again on the same hive writes
    // nothing.
    if (!hive.FindKey(path)) hive.CreateKey(path);
  }
}

}  // namespace kalvex
