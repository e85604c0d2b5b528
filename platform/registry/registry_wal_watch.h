#pragma once
// Tells, without starting a transaction, whether anyone may have committed to a
// WAL database since a stamp was taken. Every commit by any connection of any
// process rewrites the wal-index header at the start of the database's shared
// memory (a layout every SQLite version shares, since they share the file); an
// unchanged header means nothing was committed in between.

#include <array>
#include <cstdint>
#include <optional>

struct sqlite3;

namespace kalvex {

class WalHeaderWatch {
 public:
  using Stamp = std::array<uint32_t, 12>;

  // Watches the shared memory connection db has mapped; call after db has read in WAL
  // mode. Without a usable mapping (no WAL, memory of its own) the watch sees nothing.
  void Attach(sqlite3* db);
  bool Attached() const { return header_ != nullptr; }
  // The header now; nullopt when not attached or not yet initialised.
  std::optional<Stamp> Read() const;

 private:
  const volatile uint32_t* header_ = nullptr;
};

}  // namespace kalvex
