/*
 * Formats and reads the text of XDG desktop entries and writes entry files. An Exec argument is
 * quoted by DesktopExecArgument and then escaped as a whole value by DesktopEntryValue.
 * DesktopEntryKey scans the text line by line. WriteDesktopEntryFile writes beside the target and
 * renames the result over it.
 */
#include "platform/shell/desktop_entry_text.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/base/errors.h"
#include "platform/text/text_compare.h"

namespace kalvex {

namespace fs = std::filesystem;

std::string DesktopEntryValue(const std::string& text) {
  std::string value;
  for (char c : text) {
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '\n') {
      value += "\\n";
    } else if (c == '\r') {
      value += "\\r";
    } else {
      value += c;
    }
  }
  return value;
}

std::string DesktopExecArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // The backslash comes before the character and "%" is doubled, so "$HOME" becomes "\$HOME"
    // (quoted) and "50%" becomes "50%%". DesktopEntryValue later doubles that backslash.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

std::string DesktopEntryKey(const std::string& text, const std::string& key) {
  std::istringstream lines(text);
  bool inEntry = false;
  for (std::string line; std::getline(lines, line);) {
    line = Trim(line);
    if (line.starts_with('[')) {
      // Any other group header turns matching off, so keys in later groups are skipped; the first
      // match in the entry group wins.
      inEntry = line == "[Desktop Entry]";
    } else if (const size_t equals = line.find('='); inEntry && equals != std::string::npos) {
      if (Trim(line.substr(0, equals)) == key) return Trim(line.substr(equals + 1));
    }
  }
  return std::string();
}

void WriteDesktopEntryFile(const std::string& file, const std::string& text,
                           const std::string& failure) {
  std::error_code error;
  // A folder error is ignored here, because the stream then fails to open and the flush check
  // raises instead.
  fs::create_directories(fs::path(file).parent_path(), error);
  const std::string partial = file + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) throw Exception(failure);
  }
  // The rename swaps the whole file in one step; when it fails, the partial file is removed before
  // raising.
  fs::rename(partial, file, error);
  if (error) {
    fs::remove(partial, error);
    throw Exception(failure);
  }
}

}  // namespace kalvex
