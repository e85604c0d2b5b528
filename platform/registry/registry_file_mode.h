#pragma once
// Who may read a hive's files (the database and its WAL and shared-memory files): the
// owner reads and writes, the group reads, nobody else. The system hive holds secrets
// (the Remote Monitor's password digest), so its group is the service's group.

#include <string>

namespace kalvex {

inline constexpr const char* kSystemHiveGroup = "kalvex";
inline constexpr unsigned kHiveFileMode = 0640;

// Creates the empty database file with kHiveFileMode when it does not exist yet (the
// further files take its mode and owner from it), so no moment passes in which others
// may open it.
void CreateHiveFile(const std::string& dbPath);

// Brings the hive's files that exist, as far as this process may change them, to
// kHiveFileMode and, for the system hive while running as root, to kSystemHiveGroup
// when that group exists. Files made by older versions get the same protection.
void RestrictHiveFiles(const std::string& dbPath);

}  // namespace kalvex
