#include "platform/shell/autostart_list.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/shell/desktop_entry_text.h"

namespace kalvex {

namespace fs = std::filesystem;

std::string AutostartEntryText(const std::string& name, const std::string& program) {
  return "[Desktop Entry]\nType=Application\nName=" + DesktopEntryValue(name) +
         "\nExec=" + DesktopEntryValue(DesktopExecArgument(program)) +
         "\nX-GNOME-Autostart-enabled=true\n";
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
  WriteDesktopEntryFile(EntryFile(name), AutostartEntryText(name, program),
                        "Failed to set data for '" + name + "'");
}

bool XdgAutostartList::DeleteEntry(const std::string& name) {
  return unlink(EntryFile(name).c_str()) == 0;
}

}  // namespace kalvex
