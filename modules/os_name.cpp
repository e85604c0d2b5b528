/*
 * Finds the system's display name: the PRETTY_NAME line of the first os-release file that has one,
 * unquoted as a shell would, else uname's system name and release.
 */
#include "modules/os_name.h"

#include <sys/utsname.h>

#include <sstream>

#include "modules/file_text.h"

namespace kalvex {
namespace {

// A shell-style value: quotes removed, backslash escapes inside double quotes taken literally.
std::string Unquote(const std::string& value) {
  if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') ||
      value.back() != value.front())
    return value;
  const bool escapes = value.front() == '"';
  std::string text;
  for (size_t i = 1; i + 1 < value.size(); ++i) {
    // Skips a backslash and keeps the character after it, but never the closing quote: "a\"b" in
    // double quotes gives a"b.
    if (escapes && value[i] == '\\' && i + 2 < value.size()) ++i;
    text += value[i];
  }
  return text;
}

}  // namespace

std::string PrettyNameOf(const std::string& osRelease) {
  std::istringstream lines(osRelease);
  std::string line;
  std::string name;
  while (std::getline(lines, line)) {
    // Files with CR LF line ends still match, and a later PRETTY_NAME line overrides an earlier
    // one.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("PRETTY_NAME=", 0) == 0) name = Unquote(line.substr(12));
  }
  return name;
}

std::string OperatingSystemName() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::string name = PrettyNameOf(FileText(path));
    if (!name.empty()) return name;
  }
  utsname system{};
  if (uname(&system) != 0) return "";
  return std::string(system.sysname) + " " + system.release;
}

}  // namespace kalvex
