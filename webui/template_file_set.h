#pragma once
// The files a template compile read or looked for, each with its stamp then (or its
// absence): the compiled template is run again only while every one is unchanged.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "health/file_stamp.h"

namespace kalvex {

class TemplateFileSet {
 public:
  // Records the path as it is now; call before reading it, so a change made while it is
  // read shows as a change afterwards.
  void Look(const std::string& path);
  // True while every recorded path has the same stamp (or is still missing). Never true
  // when a file had not settled when recorded (see StampSettled): what was read then may
  // not be what its stamp stands for.
  bool Unchanged() const;

 private:
  std::vector<std::pair<std::string, std::optional<FileStamp>>> files_;
  bool settled_ = true;
};

}  // namespace kalvex
