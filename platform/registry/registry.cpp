/*
 * TRegistry gives Delphi-style access to keys and values kept in a SQLite-backed hive. Each root
 * maps to a hive database file and to a key-path prefix inside it. Opening a key resolves the
 * path, with relative paths taken below the open key, and looks it up in the hive shared through
 * RegistryHive::Shared. It then records the hive, key id and path as the open key. Value reads and
 * writes act on that key id and turn HiveError into Exception, or into false or empty results,
 * depending on the method. KeyExists and DeleteKey fetch the hive themselves and need no open key.
 */
#include "platform/registry/registry.h"

#include "platform/base/errors.h"
#include "platform/registry/registry_hive.h"
#include "platform/registry/registry_location.h"
#include "platform/registry/registry_path.h"
#include "platform/registry/registry_sqlite.h"

namespace kalvex {

namespace {

[[noreturn]] void RaiseSetFailed(const std::string& name) {
  throw Exception("Failed to set data for '" + name + "'");
}

[[noreturn]] void RaiseGetFailed(const std::string& name) {
  throw Exception("Failed to get data for '" + name + "'");
}

[[noreturn]] void RaiseInvalidType(const std::string& name) {
  throw Exception("Invalid data type for '" + name + "'");
}

bool IsText(RegValueType type) {
  return type == RegValueType::kString || type == RegValueType::kExpandString;
}

// Sizes follow Windows: text counts its UTF-16 units plus the terminating NUL at two bytes each,
// so text of 3 units gives (3 + 1) * 2 = 8. A DWORD is 4 and binary data its byte count.
TRegDataInfo InfoOf(const HiveValue& value) {
  switch (value.type) {
    case RegValueType::kString:
      return {TRegDataType::rdString, (Utf16Length(value.bytes) + 1) * 2};
    case RegValueType::kExpandString:
      return {TRegDataType::rdExpandString, (Utf16Length(value.bytes) + 1) * 2};
    case RegValueType::kDword:
      return {TRegDataType::rdInteger, 4};
    case RegValueType::kBinary:
      return {TRegDataType::rdBinary, static_cast<int>(value.bytes.size())};
  }
  return {};
}

// The key path inside the hive: the root's own prefix, then the path below the root.
std::optional<KeyPath> HiveKeyPath(const std::string& prefix, const std::string& below) {
  std::optional<KeyPath> names = SplitKeyPath(below);
  if (!names) return std::nullopt;
  // The root's prefix goes first, so for a root whose prefix is Software\Classes the path "Foo"
  // becomes Software, Classes, Foo.
  KeyPath full = *SplitKeyPath(prefix);
  full.insert(full.end(), names->begin(), names->end());
  return full;
}

}  // namespace

TRegistry::TRegistry(HKEY root) : root_(root), prefix_(HivePrefix(root)) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY root) {
  // Closing first ensures no key of the old root stays open under the new root's prefix.
  CloseKey();
  root_ = root;
  prefix_ = HivePrefix(root);
}

std::string TRegistry::Resolve(const std::string& path) const {
  // A path starting with a backslash is returned unchanged, so it counts from the root and never
  // from the open key.
  if (path.starts_with('\\')) return path;
  if (!current_key_ || current_path_.empty()) return path;
  // E.g. with "Software\Kalvex" open, "Drives" resolves to "Software\Kalvex\Drives".
  return current_path_ + "\\" + path;
}

bool TRegistry::OpenKey(const std::string& path, bool canCreate) {
  return OpenResolved(path, canCreate, false);
}

bool TRegistry::OpenKeyReadOnly(const std::string& path) { return OpenResolved(path, false, true); }

// State changes only on success. When opening fails, the previously open key stays open and only
// last_open_error_ is set. `names` is later dereferenced without a check because a present `full`
// means the same split of `below` succeeded.
bool TRegistry::OpenResolved(const std::string& path, bool canCreate, bool readOnly) {
  std::string below = Resolve(path);
  std::optional<KeyPath> names = SplitKeyPath(below);
  std::optional<KeyPath> full = HiveKeyPath(prefix_, below);
  last_open_error_.clear();
  if (!full) return OpenFailed("the key path is not valid");
  const std::string database = HiveDatabasePath(root_);
  std::shared_ptr<RegistryHive> hive = RegistryHive::Shared(database);
  if (!hive) {
    return OpenFailed("the registry database \"" + database +
                      "\" cannot be opened (it is damaged, or not readable)");
  }
  try {
    std::optional<int64_t> key = hive->FindKey(*full);
    if (!key && canCreate) key = hive->CreateKey(*full);
    if (!key) return OpenFailed("the key does not exist");
    hive_ = hive;
    current_key_ = key;
    current_path_ = JoinKeyPath(*names);
    // A hive the process may only read makes every key opened from it read-only, so Store raises
    // and DeleteValue returns false.
    read_only_ = readOnly || hive->ReadOnly();
    return true;
  } catch (const HiveError& error) {
    return OpenFailed(error.what());
  }
}

bool TRegistry::OpenFailed(std::string reason) {
  last_open_error_ = std::move(reason);
  return false;
}

void TRegistry::CloseKey() {
  hive_.reset();
  current_key_.reset();
  current_path_.clear();
  read_only_ = false;
}

std::optional<HiveValue> TRegistry::Lookup(const std::string& name) const {
  // Gives nullopt when no key is open or the value is absent; a hive failure is raised as
  // Exception rather than returned.
  if (!current_key_) return std::nullopt;
  try {
    return hive_->ReadValue(*current_key_, name);
  } catch (const HiveError&) {
    RaiseGetFailed(name);
  }
}

bool TRegistry::ValueExists(const std::string& name) const {
  TRegDataInfo info;
  return GetDataInfo(name, info);
}

bool TRegistry::GetDataInfo(const std::string& name, TRegDataInfo& info) const {
  info = {};
  try {
    std::optional<HiveValue> value = Lookup(name);
    if (!value) return false;
    info = InfoOf(*value);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

TRegDataType TRegistry::GetDataType(const std::string& name) const {
  TRegDataInfo info;
  GetDataInfo(name, info);
  return info.RegData;
}

std::string TRegistry::ReadString(const std::string& name) const {
  std::optional<HiveValue> value = Lookup(name);
  if (!value) return "";
  if (!IsText(value->type)) RaiseInvalidType(name);
  // find gives npos when the text holds no NUL, and substr then keeps the whole text.
  return value->bytes.substr(0, value->bytes.find('\0'));
}

int32_t TRegistry::ReadInteger(const std::string& name) const {
  std::optional<HiveValue> value = Lookup(name);
  // Unlike ReadString and ReadBinaryData, a missing value raises here as well.
  if (!value || value->type != RegValueType::kDword) RaiseInvalidType(name);
  return value->dword;
}

std::string TRegistry::ReadBinaryData(const std::string& name) const {
  std::optional<HiveValue> value = Lookup(name);
  if (!value) return "";
  if (value->type != RegValueType::kBinary) RaiseInvalidType(name);
  return value->bytes;
}

void TRegistry::Store(const std::string& name, const HiveValue& value) {
  // A missing or read-only key is refused before the hive is touched, with the same error as a
  // failed write.
  if (!current_key_ || read_only_) RaiseSetFailed(name);
  try {
    hive_->WriteValue(*current_key_, name, value);
  } catch (const HiveError&) {
    RaiseSetFailed(name);
  }
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  Store(name, HiveValue{RegValueType::kString, value});
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
  Store(name, HiveValue{RegValueType::kExpandString, value});
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
  // The empty text fills the bytes field so the number lands in dword.
  Store(name, HiveValue{RegValueType::kDword, "", value});
}

void TRegistry::WriteBinaryData(const std::string& name, const std::string& bytes) {
  Store(name, HiveValue{RegValueType::kBinary, bytes});
}

bool TRegistry::DeleteValue(const std::string& name) {
  if (!current_key_ || read_only_) return false;
  try {
    return hive_->DeleteValue(*current_key_, name);
  } catch (const HiveError&) {
    return false;
  }
}

std::vector<std::string> TRegistry::GetValueNames() const {
  if (!current_key_) return {};
  try {
    return hive_->ValueNames(*current_key_);
  } catch (const HiveError&) {
    return {};
  }
}

std::vector<std::string> TRegistry::GetKeyNames() const {
  if (!current_key_) return {};
  try {
    return hive_->SubKeyNames(*current_key_);
  } catch (const HiveError&) {
    return {};
  }
}

bool TRegistry::HasSubKeys() const {
  if (!current_key_) return false;
  try {
    return hive_->HasSubKeys(*current_key_);
  } catch (const HiveError&) {
    return false;
  }
}

bool TRegistry::KeyExists(const std::string& path) const {
  // Uses a hive fetched for this call rather than hive_, so it works with no key open.
  std::optional<KeyPath> full = HiveKeyPath(prefix_, Resolve(path));
  if (!full) return false;
  std::shared_ptr<RegistryHive> hive = RegistryHive::Shared(HiveDatabasePath(root_));
  if (!hive) return false;
  try {
    return hive->FindKey(*full).has_value();
  } catch (const HiveError&) {
    return false;
  }
}

bool TRegistry::DeleteKey(const std::string& path) {
  std::optional<KeyPath> below = SplitKeyPath(Resolve(path));
  // An empty split means the path resolves to the root itself.
  if (!below || below->empty()) return false;  // a root is never deleted
  std::shared_ptr<RegistryHive> hive = RegistryHive::Shared(HiveDatabasePath(root_));
  if (!hive) return false;
  try {
    // HiveKeyPath adds the root's prefix before the hive deletes the key and everything under it.
    return hive->DeleteKey(*HiveKeyPath(prefix_, JoinKeyPath(*below)));
  } catch (const HiveError&) {
    return false;
  }
}

}  // namespace kalvex
