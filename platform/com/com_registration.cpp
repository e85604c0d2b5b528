/*
 * Writes and reads the registry entries that tie a class id to its server program, ProgID and Unix
 * socket path under HKEY_CLASSES_ROOT. Registration stores the socket value on the LocalServer32
 * key. Lookups fall back to a path built from the ProgID under the run folder when that value is
 * absent, or when the hive exists but cannot be read.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/errors.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_location.h"

namespace kalvex {

namespace {

constexpr char kSocketValue[] = "UnixSocket";

std::string ClassKey(const CLSID& clsid) { return "\\CLSID\\" + GUIDToString(clsid); }

// Where running servers put their sockets: $KALVEX_RUN_DIR, else /run/kalvex.
std::string RunFolder() {
  const char* folder = getenv("KALVEX_RUN_DIR");
  return folder != nullptr && *folder != '\0' ? folder : "/run/kalvex";
}

std::string DefaultSocketPath(std::string progId) {
  // Slashes would make nested folders: ProgID "A/B" gives <run folder>/A_B.sock.
  for (char& c : progId) {
    if (c == '/' || c == '\\') c = '_';
  }
  return RunFolder() + "/" + progId + ".sock";
}

void WriteDefault(TRegistry& reg, const std::string& key, const std::string& value) {
  if (!reg.OpenKey(key, true)) throw Exception("Failed to create key " + key);
  reg.WriteString("", value);
}

// The text of a string value, or "" when the key, the value or its text is missing.
std::string ReadText(const std::string& key, const std::string& name) {
  TRegistry reg(HKEY_CLASSES_ROOT);
  if (!reg.OpenKeyReadOnly(key)) return "";
  try {
    return reg.ReadString(name);
  } catch (const Exception&) {
    return "";
  }
}

// The hive holding the registrations exists, but this process may not read it.
bool RegistrationClosed() {
  if (access(HiveDatabasePath(HKEY_CLASSES_ROOT).c_str(), R_OK) == 0) return false;
  // An access failure for any other reason, such as a missing hive file, counts as not closed.
  return errno == EACCES || errno == EPERM;
}

}  // namespace

void RegisterLocalServer(const CLSID& clsid, const std::string& progId,
                         const std::string& description, const std::string& serverPath) {
  TRegistry reg(HKEY_CLASSES_ROOT);
  const std::string classKey = ClassKey(clsid);
  WriteDefault(reg, classKey, description);
  WriteDefault(reg, classKey + "\\LocalServer32", serverPath);
  // This follows the OpenKey of LocalServer32, so the value lands on that key, where
  // RegisteredSocketPath reads it.
  reg.WriteString(kSocketValue, DefaultSocketPath(progId));
  WriteDefault(reg, classKey + "\\ProgID", progId);
  WriteDefault(reg, "\\" + progId, description);
  WriteDefault(reg, "\\" + progId + "\\Clsid", GUIDToString(clsid));
}

void UnregisterLocalServer(const CLSID& clsid, const std::string& progId) {
  TRegistry reg(HKEY_CLASSES_ROOT);
  reg.DeleteKey(ClassKey(clsid));
  if (!progId.empty()) reg.DeleteKey("\\" + progId);
}

std::string RegisteredSocketPath(const CLSID& clsid) {
  const std::string classKey = ClassKey(clsid);
  // No LocalServer32 key means the class is not registered, so the result is empty without trying
  // the default path.
  if (!TRegistry(HKEY_CLASSES_ROOT).KeyExists(classKey + "\\LocalServer32")) return "";
  std::string path = ReadText(classKey + "\\LocalServer32", kSocketValue);
  if (!path.empty()) return path;
  // A registration written without the socket value: the server's default place.
  std::string progId = ReadText(classKey + "\\ProgID", "");
  return progId.empty() ? "" : DefaultSocketPath(progId);
}

std::string ClassSocketPath(const CLSID& clsid, const std::string& progId) {
  std::string path = RegisteredSocketPath(clsid);
  // The default is used only when the hive exists but is unreadable; a readable hive without the
  // class still gives an empty path.
  if (path.empty() && !progId.empty() && RegistrationClosed()) return DefaultSocketPath(progId);
  return path;
}

}  // namespace kalvex
