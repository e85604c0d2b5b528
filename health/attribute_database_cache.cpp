// The attribute database kept parsed between drive refreshes.

#include <map>
#include <mutex>

#include "health/attribute_database.h"
#include "health/file_stamp.h"

namespace kalvex {
namespace {

// When a new path and key would go past this many entries, the whole map is cleared rather than
// one entry evicted.
constexpr size_t kMaxEntries = 8;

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
  std::optional<FileStamp> stamp = ReadFileStamp(path);
  // A file that cannot be stamped or is not yet settled is parsed fresh and never cached.
  if (!stamp || !StampSettled(*stamp)) return Parse(path, key);
  // The NUL separator keeps pairs such as ("a", "bc") and ("ab", "c") apart.
  std::string name = path + '\0' + key;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_entries.find(name);
    if (it != g_entries.end() && it->second.stamp == *stamp) return it->second.document;
  }
  // Parsed outside the lock so other callers are not held up; two threads may both parse, and the
  // later store wins.
  std::shared_ptr<const pugi::xml_document> document = Parse(path, key);
  // Kept only when the file did not change while it was read.
  if (ReadFileStamp(path) == stamp) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_entries.size() >= kMaxEntries && !g_entries.count(name)) g_entries.clear();
    g_entries[name] = Entry{*stamp, document};
  }
  return document;
}

}  // namespace kalvex
