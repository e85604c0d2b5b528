/*
 * Keeps the user's login autostart list as one .desktop file per entry in a folder found from the
 * environment on every call. EntryFile maps a name to its file. WriteEntry writes text from
 * AutostartEntryText through the shared desktop-entry writer. EntryExists reads the file back and
 * asks AutostartEntryDisabled whether it is switched off. DeleteEntry unlinks the file.
 */
#include "platform/shell/autostart_list.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/shell/desktop_entry_text.h"

namespace kalvex {

namespace fs = std::filesystem;

std::string AutostartEntryText(const std::string& name, const std::string& program) {
  // Exec is quoted as an argument and then escaped as a value, while TryExec is only escaped:
  // "/opt/a b" gives Exec="/opt/a b" and TryExec=/opt/a b.
  return "[Desktop Entry]\nType=Application\nName=" + DesktopEntryValue(name) +
         "\nExec=" + DesktopEntryValue(DesktopExecArgument(program)) +
         "\nTryExec=" + DesktopEntryValue(program) + "\nX-GNOME-Autostart-enabled=true\n";
}

bool AutostartEntryDisabled(const std::string& text) {
  const std::string hidden = DesktopEntryKey(text, "Hidden");
  const std::string enabled = DesktopEntryKey(text, "X-GNOME-Autostart-enabled");
  // The values are compared exactly as written, and a missing key reads as empty, which leaves the
  // entry on.
  return hidden == "true" || hidden == "1" || enabled == "false" || enabled == "0";
}

std::string XdgAutostartList::Folder() {
  const char* config = getenv("XDG_CONFIG_HOME");
  // An empty or relative XDG_CONFIG_HOME is ignored. With HOME unset as well, the folder becomes
  // "/.config/autostart/".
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
  // A file that cannot be opened reads as empty text, which has no switch-off key, so it still
  // counts as present.
  if (!fs::is_regular_file(EntryFile(name), ignored)) return false;
  std::ifstream in(EntryFile(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return !AutostartEntryDisabled(text.str());
}

void XdgAutostartList::WriteEntry(const std::string& name, const std::string& program) {
  WriteDesktopEntryFile(EntryFile(name), AutostartEntryText(name, program),
                        "Failed to set data for '" + name + "'");
}

bool XdgAutostartList::DeleteEntry(const std::string& name) {
  // Any unlink failure, a missing file included, gives false.
  return unlink(EntryFile(name).c_str()) == 0;
}

}  // namespace kalvex
