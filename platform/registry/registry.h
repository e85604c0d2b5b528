#pragma once
// The registry store that stands in for the Windows registry, with the shape of
// Delphi's TRegistry. Two hives, each a durable SQLite database:
//   HKEY_LOCAL_MACHINE in $KALVEX_SYSTEM_REGISTRY (default /var/lib/kalvex/registry),
//     HKEY_CLASSES_ROOT being its key "Software\Classes";
//   HKEY_CURRENT_USER in $KALVEX_USER_REGISTRY (default $XDG_CONFIG_HOME/kalvex,
//     else ~/.config/kalvex).
// Key paths and value names match without regard to letter case (ASCII letters;
// other letters must match exactly) and keep the case they were created with.
// Several processes and threads may use one hive at once: every write is one
// transaction, so nothing is lost or torn.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kalvex {

enum class HKEY { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };
using enum HKEY;

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
  TRegDataType RegData = TRegDataType::rdUnknown;
  int DataSize = 0;  // bytes, as Windows counts them (UTF-16 text with its NUL for strings)
};

class RegistryHive;
struct HiveValue;

class TRegistry {
 public:
  explicit TRegistry(HKEY root = HKEY_CURRENT_USER);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return root_; }
  void SetRootKey(HKEY root);  // closes the current key
  // The path of the open key below the root, as opened ("" when none is open).
  const std::string& CurrentPath() const { return current_path_; }

  // Opens root\path, creating it (and its parents) when missing and canCreate.
  // A leading backslash is dropped; without one, the path is taken below the
  // open key when one is open, as TRegistry does. False when the key is missing
  // or, for a create, when the hive cannot be written.
  bool OpenKey(const std::string& path, bool canCreate);
  bool OpenKeyReadOnly(const std::string& path);
  void CloseKey();
  // Why the last OpenKey or OpenKeyReadOnly that answered false failed ("" after a success).
  const std::string& LastOpenError() const { return last_open_error_; }

  // Operations on values of the open key. With no key open they act on nothing:
  // reads find no value, writes raise.
  bool ValueExists(const std::string& name) const;
  bool GetDataInfo(const std::string& name, TRegDataInfo& info) const;
  TRegDataType GetDataType(const std::string& name) const;
  // REG_SZ or REG_EXPAND_SZ without expansion, cut at the first NUL; "" for a
  // missing value; any other data type raises "Invalid data type for '<name>'".
  std::string ReadString(const std::string& name) const;
  // REG_DWORD; any other type (or a missing value) raises "Invalid data type for '<name>'".
  int32_t ReadInteger(const std::string& name) const;
  // Writes replace any value of that name; a refused write raises
  // "Failed to set data for '<name>'".
  void WriteString(const std::string& name, const std::string& value);
  void WriteExpandString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int32_t value);
  void WriteBinaryData(const std::string& name, const std::string& bytes);
  std::string ReadBinaryData(const std::string& name) const;
  bool DeleteValue(const std::string& name);
  std::vector<std::string> GetValueNames() const;
  std::vector<std::string> GetKeyNames() const;  // direct subkeys of the open key
  bool HasSubKeys() const;

  // Path operations relative to the root (a relative path is taken below the
  // open key when one is open, as TRegistry does).
  bool KeyExists(const std::string& path) const;
  // Deletes the key with all its subkeys and values.
  bool DeleteKey(const std::string& path);

 private:
  std::string Resolve(const std::string& path) const;
  bool OpenResolved(const std::string& path, bool canCreate, bool readOnly);
  bool OpenFailed(std::string reason);                             // records the reason; false
  std::optional<HiveValue> Lookup(const std::string& name) const;  // raises when unreadable
  void Store(const std::string& name, const HiveValue& value);

  HKEY root_;
  std::shared_ptr<RegistryHive> hive_;
  std::string prefix_;  // the hive path the root maps to ("Software\Classes" for HKCR)
  std::string current_path_;
  std::optional<int64_t> current_key_;
  bool read_only_ = false;
  std::string last_open_error_;
};

// Where each hive's database lives (resolved from the environment on each call).
std::string SystemRegistryFolder();
std::string UserRegistryFolder();

}  // namespace kalvex
