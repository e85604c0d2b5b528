// The attribute database kept parsed between drive refreshes.

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "health/attribute_database.h"

namespace kalvex {
namespace {

// A file changed this recently may change again within the same timestamp tick, so its
// times cannot yet tell its versions apart: it is read afresh until it settles.
constexpr time_t kSettledSeconds = 2;
constexpr size_t kMaxEntries = 8;

struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

std::optional<FileStamp> StampOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool Settled(const FileStamp& stamp) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - std::max(stamp.modified.tv_sec, stamp.changed.tv_sec) > kSettledSeconds;
}

struct Entry {
  FileStamp stamp;
  std::shared_ptr<const pugi::xml_document> document;
};

std::mutex g_mutex;
std::map<std::string, Entry> g_entries;  // by path and key

std::shared_ptr<const pugi::xml_document> Parse(const std::string& path, const std::string& key) {
  auto document = std::make_shared<pugi::xml_document>();
  LoadDataBaseDocument(*document, path, key);
  return document;
}

}  // namespace

std::shared_ptr<const pugi::xml_document> SharedDataBaseDocument(const std::string& path,
                                                                 const std::string& key) {
  std::optional<FileStamp> stamp = StampOf(path);
  if (!stamp || !Settled(*stamp)) return Parse(path, key);
  std::string name = path + '\0' + key;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_entries.find(name);
    if (it != g_entries.end() && it->second.stamp == *stamp) return it->second.document;
  }
  std::shared_ptr<const pugi::xml_document> document = Parse(path, key);
  // Kept only when the file did not change while it was read.
  if (StampOf(path) == stamp) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_entries.size() >= kMaxEntries && !g_entries.count(name)) g_entries.clear();
    g_entries[name] = Entry{*stamp, document};
  }
  return document;
}

}  // namespace kalvex
