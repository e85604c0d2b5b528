// The autostart list as XDG autostart files.

#include "platform/shell/autostart_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/errors.h"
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

TEST(XdgAutostartList, WriteExistsDeleteUnderXdgConfigHome) {
  test::TempFolder folder;
  setenv("XDG_CONFIG_HOME", (folder.Path() + "cfg").c_str(), 1);
  XdgAutostartList list;
  EXPECT_EQ(XdgAutostartList::Folder(), folder.Path() + "cfg/autostart/");
  EXPECT_FALSE(list.EntryExists("TELMORA KALVEX"));
  EXPECT_FALSE(list.DeleteEntry("TELMORA KALVEX"));
  list.WriteEntry("TELMORA KALVEX", "/opt/a/varoruzeri");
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
  EXPECT_EQ(XdgAutostartList::EntryFile("a/b"), XdgAutostartList::Folder() + "a_b.desktop");
}

TEST(XdgAutostartList, UnwritableFolderRaises) {
  test::TempFolder folder;
  folder.Put("cfg", "a file where the folder should be");
  setenv("XDG_CONFIG_HOME", (folder.Path() + "cfg").c_str(), 1);
  XdgAutostartList list;
  EXPECT_THROW(list.WriteEntry("TELMORA KALVEX", "/opt/varoruzeri"), Exception);
  EXPECT_FALSE(list.EntryExists("TELMORA KALVEX"));
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace kalvex
