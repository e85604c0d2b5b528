#pragma once
// String lists: an ordered list of lines whose Text joins every line with CR LF.

#include <string>
#include <string_view>
#include <vector>

#include "settings/class_info.h"

namespace kalvex {

class TStrings : public TPersistent {
 public:
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }

  int Count() const { return static_cast<int>(lines_.size()); }
  // Raises the list index error outside 0..Count-1.
  const std::string& Strings(int index) const;
  void Add(std::string line) { lines_.push_back(std::move(line)); }
  void Clear() { lines_.clear(); }
  // Position of the first line equal to `line` ignoring letter case, or -1.
  int IndexOf(std::string_view line) const;
  const std::vector<std::string>& Lines() const { return lines_; }

  // Every line followed by CR LF; empty for no lines.
  std::string Text() const;
  // Replaces the lines by `text` split at CR LF, CR or LF; a final line break
  // ends the last line rather than starting an empty one.
  void SetText(std::string_view text);

 private:
  std::vector<std::string> lines_;
};

class TStringList : public TStrings {
 public:
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }
};

}  // namespace kalvex
