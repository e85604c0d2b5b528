/*
 * Implements the line list behind TStrings and TStringList: bounds-checked access, search ignoring
 * letter case, and joining the lines into one text or splitting a text into lines. Each class's
 * StaticClass returns one class description, built on first use and linked to its base class's
 * description.
 */
#include "settings/strings.h"

#include "platform/base/errors.h"
#include "platform/text/text_compare.h"

namespace kalvex {

TClass TStrings::StaticClass() {
  static const TClassInfo info("TStrings", TPersistent::StaticClass(), {});
  return &info;
}

TClass TStringList::StaticClass() {
  static const TClassInfo info("TStringList", TStrings::StaticClass(), {});
  return &info;
}

const std::string& TStrings::Strings(int index) const {
  if (index < 0 || index >= Count()) RaiseListIndexError(index);
  return lines_[static_cast<size_t>(index)];
}

int TStrings::IndexOf(std::string_view line) const {
  for (int i = 0; i < Count(); ++i) {
    if (SameText(lines_[static_cast<size_t>(i)], line)) return i;
  }
  return -1;
}

std::string TStrings::Text() const {
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void TStrings::SetText(std::string_view text) {
  lines_.clear();
  size_t pos = 0;
  // Each pass takes one line and then consumes a single line break, with CR LF counting as one;
  // "a\r\n\nb" gives "a", "", "b".
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    lines_.emplace_back(text.substr(pos, end - pos));
    pos = end;
    if (pos < text.size() && text[pos] == '\r') ++pos;
    if (pos < text.size() && text[pos] == '\n') ++pos;
  }
}

}  // namespace kalvex
