#pragma once
// Where the database of each registry root lives.

#include <string>

#include "platform/registry/registry.h"

namespace kalvex {

// The database file holding the root's keys (HKEY_CLASSES_ROOT shares the machine hive).
std::string HiveDatabasePath(HKEY root);

// The key path inside that hive the root stands for ("Software\Classes" for HKEY_CLASSES_ROOT).
std::string HivePrefix(HKEY root);

}  // namespace kalvex
