#include "platform/shell/autostart_list.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/base/errors.h"

namespace kalvex {
namespace {

namespace fs = std::filesystem;

// The Exec key's quoting: the path in double quotes, with ", `, $ and \ escaped
// by "\", and "%" doubled (field codes start with it).
std::string ExecQuoted(const std::string& program) {
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

// A string value of a desktop entry: "\" and line breaks written as escapes.
std::string EntryValue(const std::string& text) {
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

}  // namespace

std::string AutostartEntryText(const std::string& name, const std::string& program) {
  return "[Desktop Entry]\nType=Application\nName=" + EntryValue(name) +
         "\nExec=" + EntryValue(ExecQuoted(program)) + "\nX-GNOME-Autostart-enabled=true\n";
}

std::string XdgAutostartList::Folder() {
  const char* config = getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/autostart/";
  const char* home = getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.config/autostart/";
}

std::string XdgAutostartList::EntryFile(const std::string& name) {
  std::string file = name;
  for (char& c : file) {
    if (c == '/') c = '_';
  }
  return Folder() + file + ".desktop";
}

bool XdgAutostartList::EntryExists(const std::string& name) {
  std::error_code ignored;
  return fs::is_regular_file(EntryFile(name), ignored);
}

void XdgAutostartList::WriteEntry(const std::string& name, const std::string& program) {
  const std::string file = EntryFile(name);
  std::error_code error;
  fs::create_directories(Folder(), error);
  // Written beside the entry and renamed over it, so a session never reads half a file.
  const std::string partial = file + ".part";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << AutostartEntryText(name, program);
    if (!out.flush()) throw Exception("Failed to set data for '" + name + "'");
  }
  fs::rename(partial, file, error);
  if (error) {
    fs::remove(partial, error);
    throw Exception("Failed to set data for '" + name + "'");
  }
}

bool XdgAutostartList::DeleteEntry(const std::string& name) {
  return unlink(EntryFile(name).c_str()) == 0;
}

}  // namespace kalvex
