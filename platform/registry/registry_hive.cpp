/*
 * Opens a hive by making its first connection and recording which file (device and inode) it
 * reached; the pool may open further connections only while the path still names that file. Each
 * operation leases a pooled connection for one call. The four writing ones also hold write_mutex_
 * for the whole call, taking it before the lease, while reads take no lock.
 */
#include "platform/registry/registry_hive.h"

#include <sys/stat.h>

#include "platform/registry/registry_sqlite.h"

namespace kalvex {

namespace {

// A file replaced while it was being opened is opened again, so the first
// connection and the recorded file agree.
constexpr int kOpenAttempts = 3;

}  // namespace

// Follows symbolic links; any stat failure, not only a missing file, gives null.
std::optional<HiveFileId> HiveFileIdOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return HiveFileId{info.st_dev, info.st_ino};
}

std::shared_ptr<RegistryHive> RegistryHive::Open(const std::string& dbPath, HiveAccess access) {
  // A change in identity between before and after means the path was replaced during OpenFirst, so
  // that connection is dropped and opening repeats. A path empty beforehand is accepted at once,
  // and the third attempt is kept whatever it saw.
  for (int attempt = 1;; ++attempt) {
    std::optional<HiveFileId> before = HiveFileIdOf(dbPath);
    std::unique_ptr<HiveConnection> first = HiveConnection::OpenFirst(dbPath, access);
    std::optional<HiveFileId> after = HiveFileIdOf(dbPath);
    if (!before || before == after || attempt == kOpenAttempts) {
      return std::shared_ptr<RegistryHive>(new RegistryHive(std::move(first), dbPath, after));
    }
  }
}

// pool_ is declared after path_, read_only_ and file_id_, so they are set before the pool's opener
// can read them.
RegistryHive::RegistryHive(std::unique_ptr<HiveConnection> first, std::string path,
                           std::optional<HiveFileId> fileId)
    : path_(std::move(path)),
      read_only_(first->ReadOnly()),
      file_id_(fileId),
      pool_(std::move(first), [this] { return OpenAnother(); }) {}

// Further connections must reach the very file the first one has open.
std::unique_ptr<HiveConnection> RegistryHive::OpenAnother() const {
  // With no recorded identity the comparison below cannot be made, so no further connection is
  // opened.
  if (!file_id_) throw HiveError(HiveFault::kFailed, "The registry database cannot be told apart");
  std::unique_ptr<HiveConnection> connection = HiveConnection::OpenAnother(path_, read_only_);
  // Checked after opening, so a file swapped in while this connection opened is caught; the new
  // connection is destroyed as the error leaves.
  if (HiveFileIdOf(path_) != file_id_) {
    throw HiveError(HiveFault::kFailed, "The registry database has been replaced");
  }
  return connection;
}

std::optional<int64_t> RegistryHive::FindKey(const KeyPath& path) {
  return pool_.Acquire()->FindKey(path);
}

int64_t RegistryHive::CreateKey(const KeyPath& path) {
  std::lock_guard lock(write_mutex_);
  return pool_.Acquire()->CreateKey(path);
}

bool RegistryHive::DeleteKey(const KeyPath& path) {
  std::lock_guard lock(write_mutex_);
  return pool_.Acquire()->DeleteKey(path);
}

bool RegistryHive::KeyAlive(int64_t key) { return pool_.Acquire()->KeyAlive(key); }

std::vector<std::string> RegistryHive::SubKeyNames(int64_t key) {
  return pool_.Acquire()->SubKeyNames(key);
}

std::vector<std::string> RegistryHive::ValueNames(int64_t key) {
  return pool_.Acquire()->ValueNames(key);
}

bool RegistryHive::HasSubKeys(int64_t key) { return pool_.Acquire()->HasSubKeys(key); }

std::optional<HiveValue> RegistryHive::ReadValue(int64_t key, const std::string& name) {
  return pool_.Acquire()->ReadValue(key, name);
}

void RegistryHive::WriteValue(int64_t key, const std::string& name, const HiveValue& value) {
  std::lock_guard lock(write_mutex_);
  pool_.Acquire()->WriteValue(key, name, value);
}

bool RegistryHive::DeleteValue(int64_t key, const std::string& name) {
  std::lock_guard lock(write_mutex_);
  return pool_.Acquire()->DeleteValue(key, name);
}

}  // namespace kalvex
