/*
 * Records each path's stamp, or its absence, when it is looked at; the set counts as unchanged
 * only while every stamp matches again and all had settled.
 */
#include "webui/template_file_set.h"

namespace kalvex {

void TemplateFileSet::Look(const std::string& path) {
  std::optional<FileStamp> stamp = ReadFileStamp(path);
  settled_ = settled_ && (!stamp || StampSettled(*stamp));
  files_.emplace_back(path, stamp);
}

bool TemplateFileSet::Unchanged() const {
  if (!settled_) return false;
  for (const auto& [path, stamp] : files_) {
    if (ReadFileStamp(path) != stamp) return false;
  }
  return true;
}

}  // namespace kalvex
