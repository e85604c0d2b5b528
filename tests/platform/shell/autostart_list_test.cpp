// The autostart list as XDG autostart files.

#include "platform/shell/autostart_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/errors.h"
#include "platform/shell/desktop_entry_text.h"
#include "tests/temp_folder.h"

namespace kalvex {
namespace {

std::string ExecLine(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Exec=", 0) == 0) return line.substr(5);
  }
  return "<none>";
}

TEST(AutostartEntry, ExecQuotesThePathByTheDesktopEntryRules) {
  // The path is always wrapped in double quotes and "%" is doubled. Each of $, " and ` gets two
  // backslashes in the file, and a single backslash becomes four, because the quoted Exec argument
  // is escaped once and the desktop-entry string value escapes its backslashes again.
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/kalvex/varoruzeri", "\"/opt/kalvex/varoruzeri\""},
      {"/opt/my app/varoruzeri", "\"/opt/my app/varoruzeri\""},
      {"/opt/100%/x", "\"/opt/100%%/x\""},
      {"/opt/$HOME/\"q\"/`b`", "\"/opt/\\\\$HOME/\\\\\"q\\\\\"/\\\\`b\\\\`\""},
      {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
  };
  for (const auto& [program, exec] : cases) {
    EXPECT_EQ(ExecLine(AutostartEntryText("TELMORA KALVEX", program)), exec) << program;
  }
}

TEST(AutostartEntry, TryExecNamesTheProgramSoAMissingOneIsSkipped) {
  const std::string text = AutostartEntryText("TELMORA KALVEX", "/opt/my app/varoruzeri");
  EXPECT_EQ(DesktopEntryKey(text, "TryExec"), "/opt/my app/varoruzeri");
  // TryExec holds the path unquoted, with only the string-value escaping: "/opt/a\b" is written
  // with two backslashes.
  EXPECT_EQ(DesktopEntryKey(AutostartEntryText("x", "/opt/a\\b"), "TryExec"), "/opt/a\\\\b");
}

// An entry the user switched off in the session's start-up settings reads as off.
TEST(XdgAutostartList, AnEntrySwitchedOffReadsAsOff) {
  const std::string written = AutostartEntryText("TELMORA KALVEX", "/opt/a/varoruzeri");
  // Hidden counts even with spaces around "=", and so does X-GNOME-Autostart-enabled=false. A
  // Hidden line under another group such as "[Desktop Action other]" leaves the entry on.
  const std::pair<std::string, bool> cases[] = {
      {written, true},
      {written + "Hidden=true\n", false},
      {written + "Hidden = true\n", false},
      {written + "Hidden=false\n", true},
      {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n", false},
      {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=true\n", true},
      {written + "[Desktop Action other]\nHidden=true\n", true},
  };
  test::TempFolder folder;
  // Pointing XDG_CONFIG_HOME into the temporary folder keeps the real autostart folder untouched;
  // it is unset at the end so later tests see it absent.
  setenv("XDG_CONFIG_HOME", (folder.Path() + "cfg").c_str(), 1);
  for (const auto& [text, on] : cases) {
    // Every case overwrites the same file, and a fresh XdgAutostartList reads it each time.
    folder.Put("cfg/autostart/TELMORA KALVEX.desktop", text);
    EXPECT_EQ(XdgAutostartList().EntryExists("TELMORA KALVEX"), on) << text;
  }
  unsetenv("XDG_CONFIG_HOME");
}

TEST(XdgAutostartList, WriteExistsDeleteUnderXdgConfigHome) {
  test::TempFolder folder;
  setenv("XDG_CONFIG_HOME", (folder.Path() + "cfg").c_str(), 1);
  XdgAutostartList list;
  EXPECT_EQ(XdgAutostartList::Folder(), folder.Path() + "cfg/autostart/");
  EXPECT_FALSE(list.EntryExists("TELMORA KALVEX"));
  // DeleteEntry reports false when there is no file to remove.
  EXPECT_FALSE(list.DeleteEntry("TELMORA KALVEX"));
  list.WriteEntry("TELMORA KALVEX", "/opt/a/varoruzeri");
  // A second WriteEntry under the same name replaces the file, so the Exec line read back holds
  // the second path.
  list.WriteEntry("TELMORA KALVEX", "/opt/b/varoruzeri");  // replaces
  EXPECT_TRUE(list.EntryExists("TELMORA KALVEX"));
  std::ifstream in(folder.Path() + "cfg/autostart/TELMORA KALVEX.desktop");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(ExecLine(text.str()), "\"/opt/b/varoruzeri\"");
  EXPECT_TRUE(list.DeleteEntry("TELMORA KALVEX"));
  EXPECT_FALSE(list.EntryExists("TELMORA KALVEX"));
  unsetenv("XDG_CONFIG_HOME");
}

TEST(XdgAutostartList, WithoutXdgConfigHomeUsesTheHomeFolder) {
  unsetenv("XDG_CONFIG_HOME");
  const char* home = getenv("HOME");
  EXPECT_EQ(XdgAutostartList::Folder(), std::string(home ? home : "") + "/.config/autostart/");
  // A slash in the entry name becomes an underscore: "a/b" is stored as "a_b.desktop" directly in
  // the folder.
  EXPECT_EQ(XdgAutostartList::EntryFile("a/b"), XdgAutostartList::Folder() + "a_b.desktop");
}

TEST(XdgAutostartList, UnwritableFolderRaises) {
  test::TempFolder folder;
  // A plain file named "cfg" stands where the configuration folder must be created, so making the
  // autostart folder fails, WriteEntry raises and no entry is left.
  folder.Put("cfg", "a file where the folder should be");
  setenv("XDG_CONFIG_HOME", (folder.Path() + "cfg").c_str(), 1);
  XdgAutostartList list;
  EXPECT_THROW(list.WriteEntry("TELMORA KALVEX", "/opt/varoruzeri"), Exception);
  EXPECT_FALSE(list.EntryExists("TELMORA KALVEX"));
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace kalvex
