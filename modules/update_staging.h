#pragma once
// The update's download folders in the temporary folder: one per update, locked
// while it is in use, so that a later start can remove what a killed one left.

#include <string>

namespace kalvex {

// A fresh "kalvex-update-XXXXXX" folder below `parent`, locked for its life and
// removed with its contents. Raises Exception when it cannot be created or locked
// (the folder is then removed again).
class TStagingFolder {
 public:
  explicit TStagingFolder(const std::string& parent);
  ~TStagingFolder();
  TStagingFolder(const TStagingFolder&) = delete;
  TStagingFolder& operator=(const TStagingFolder&) = delete;

  const std::string& Path() const { return path_; }  // ends with "/"

 private:
  std::string path_;
  int lock_ = -1;
};

// Removes the download folders below `parent` that are this user's own and that
// no running update holds; links and other users' folders stay.
void RemoveStaleUpdateFolders(const std::string& parent);

}  // namespace kalvex
