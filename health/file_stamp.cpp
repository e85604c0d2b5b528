/*
 * Builds a FileStamp from stat and compares stamps field by field, nanoseconds included.
 * StampSettled compares the later of the modification and change times with the real-time clock.
 */
#include "health/file_stamp.h"

#include <sys/stat.h>

#include <algorithm>

namespace kalvex {
namespace {

constexpr time_t kSettledSeconds = 2;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool FileStamp::operator==(const FileStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

std::optional<FileStamp> ReadFileStamp(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool StampSettled(const FileStamp& stamp) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Only whole seconds are compared, and the test is strict. With the later time at 100 s, now at
  // 102 s gives 2, which is not settled; 103 s is.
  return now.tv_sec - std::max(stamp.modified.tv_sec, stamp.changed.tv_sec) > kSettledSeconds;
}

}  // namespace kalvex
