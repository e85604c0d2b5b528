#pragma once
// What tells the versions of a file apart without reading it: its identity, size and
// times. Kept copies of what was read from a file are checked against its stamp.

#include <sys/types.h>
#include <time.h>

#include <optional>
#include <string>

namespace kalvex {

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileStamp& other) const;
};

// The file's stamp now; none when it cannot be looked at (missing, no access).
std::optional<FileStamp> ReadFileStamp(const std::string& path);

// False while the file was changed in the last two seconds: a file may change again within
// one timestamp tick, so until then its stamp does not tell its versions apart.
bool StampSettled(const FileStamp& stamp);

}  // namespace kalvex
