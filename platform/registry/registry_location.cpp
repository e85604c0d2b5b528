/*
 * Picks each hive's database file from environment overrides, falling back to fixed system and
 * per-user folders.
 */
#include "platform/registry/registry_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace kalvex {

namespace {

// An unset variable and an empty one both give "", which every caller treats as absent.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// HOME wins, then the password entry of the real user id, then "/" when neither gives a folder.
std::string HomeFolder() {
  std::string home = Environment("HOME");
  if (!home.empty()) return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "/";
}

}  // namespace

std::string SystemRegistryFolder() {
  std::string folder = Environment("KALVEX_SYSTEM_REGISTRY");
  return folder.empty() ? "/var/lib/kalvex/registry" : folder;
}

std::string UserRegistryFolder() {
  std::string folder = Environment("KALVEX_USER_REGISTRY");
  if (!folder.empty()) return folder;
  std::string config = Environment("XDG_CONFIG_HOME");
  // For example, with XDG_CONFIG_HOME unset or set to "conf", the base becomes HOME + "/.config".
  if (!config.starts_with('/')) config = HomeFolder() + "/.config";  // relative ones are invalid
  return config + "/kalvex";
}

// Only HKEY_CURRENT_USER uses the user folder; every other root, HKEY_CLASSES_ROOT included, maps
// to the machine file.
std::string HiveDatabasePath(HKEY root) {
  return root == HKEY_CURRENT_USER ? UserRegistryFolder() + "/user.db"
                                   : SystemRegistryFolder() + "/machine.db";
}

std::string HivePrefix(HKEY root) { return root == HKEY_CLASSES_ROOT ? "Software\\Classes" : ""; }

}  // namespace kalvex
