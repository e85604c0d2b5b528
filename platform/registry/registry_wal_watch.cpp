#include "platform/registry/registry_wal_watch.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace kalvex {

namespace {

// The wal-index header: iVersion, unused, iChange, {isInit, bigEndCksum, szPage},
// mxFrame, nPage, aFrameCksum[2], aSalt[2], aCksum[2]. Writers store a second copy
// behind it first and this one last.
constexpr uint32_t kWalIndexVersion = 3007000;
constexpr int kRegionSize = 32768;
constexpr int kInitWord = 3;  // isInit is this word's first byte, in the machine's order

// Mapping the shared memory of a database not in WAL mode would create it.
bool InWalMode(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) != SQLITE_OK) return false;
  bool wal =
      sqlite3_step(stmt) == SQLITE_ROW &&
      sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal") == 0;
  sqlite3_finalize(stmt);
  return wal;
}

}  // namespace

void WalHeaderWatch::Attach(sqlite3* db) {
  header_ = nullptr;
  if (!InWalMode(db)) return;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK) return;
  if (file == nullptr || file->pMethods == nullptr || file->pMethods->iVersion < 2) return;
  volatile void* region = nullptr;
  // Region 0 is mapped once the connection has read in WAL mode; nothing is created here.
  if (file->pMethods->xShmMap(file, 0, kRegionSize, 0, &region) != SQLITE_OK) return;
  if (region == nullptr) return;
  const volatile uint32_t* header = static_cast<const volatile uint32_t*>(region);
  if (header[0] != kWalIndexVersion) return;
  header_ = header;
}

std::optional<WalHeaderWatch::Stamp> WalHeaderWatch::Read() const {
  if (header_ == nullptr) return std::nullopt;
  Stamp stamp;
  for (size_t i = 0; i < stamp.size(); ++i) stamp[i] = header_[i];
  // What the header told must be seen before anything read after it.
  std::atomic_thread_fence(std::memory_order_acquire);
  unsigned char init[sizeof(uint32_t)];
  std::memcpy(init, &stamp[kInitWord], sizeof init);
  if (init[0] == 0) return std::nullopt;
  return stamp;
}

}  // namespace kalvex
