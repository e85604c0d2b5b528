#include "platform/system/terminal_sessions.h"

#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kalvex {
namespace {

namespace fs = std::filesystem;

// A utmp file and a device folder whose "terminals" are plain files.
class FakeLoginRecords : public ::testing::Test {
 protected:
  FakeLoginRecords() {
    std::string pattern = (fs::temp_directory_path() / "sessions.XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "dev/pts");
  }
  ~FakeLoginRecords() override { fs::remove_all(root_); }

  void AddRecord(short type, const char* user, const char* line, const char* host) {
    struct utmp r {};
    r.ut_type = type;
    std::strncpy(r.ut_user, user, sizeof r.ut_user);
    std::strncpy(r.ut_line, line, sizeof r.ut_line);
    std::strncpy(r.ut_host, host, sizeof r.ut_host);
    std::ofstream(root_ / "utmp", std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(&r), sizeof r);
  }
  void AddTerminal(const std::string& line) { std::ofstream(root_ / "dev" / line) << ""; }
  std::string Terminal(const std::string& line) {
    std::ifstream in(root_ / "dev" / line, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  UtmpTerminalSessions Sessions() {
    return UtmpTerminalSessions((root_ / "utmp").string(), (root_ / "dev").string());
  }

  fs::path root_;
};

TEST_F(FakeLoginRecords, ListsOnlyUserSessions) {
  AddRecord(BOOT_TIME, "reboot", "~", "");
  AddRecord(LOGIN_PROCESS, "LOGIN", "tty1", "");
  AddRecord(USER_PROCESS, "anna", "pts/1", "10.0.0.5");
  AddRecord(DEAD_PROCESS, "", "pts/2", "");
  AddRecord(USER_PROCESS, "ben", ":0", ":0");
  std::vector<TerminalSession> sessions;
  ASSERT_TRUE(Sessions().EnumerateSessions(sessions));
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_EQ(sessions[0].Id, 2);
  EXPECT_EQ(sessions[0].UserName, "anna");
  EXPECT_EQ(sessions[0].Line, "pts/1");
  EXPECT_EQ(sessions[0].Host, "10.0.0.5");
  EXPECT_EQ(sessions[1].UserName, "ben");
  EXPECT_EQ(sessions[1].Line, ":0");
}

TEST_F(FakeLoginRecords, MissingRecordsFileFails) {
  std::vector<TerminalSession> sessions;
  EXPECT_FALSE(Sessions().EnumerateSessions(sessions));
}

TEST_F(FakeLoginRecords, MessageIsWrittenToTheTerminalTitleFirst) {
  AddTerminal("pts/1");
  UtmpTerminalSessions sessions = Sessions();
  EXPECT_TRUE(sessions.SendMessage({0, "anna", "pts/1", ""}, "S.M.A.R.T Monitor",
                                   "HEALTH POOR\r\nTEMPERATURE HIGH\r\n"));
  EXPECT_EQ(Terminal("pts/1"),
            "\r\n\aS.M.A.R.T Monitor\r\n\r\nHEALTH POOR\r\nTEMPERATURE HIGH\r\n\r\n");
}

TEST_F(FakeLoginRecords, SessionsWithoutATerminalArePassedOver) {
  UtmpTerminalSessions sessions = Sessions();
  const TerminalSession cases[] = {{0, "ben", ":0", ":0"},
                                   {1, "anna", "", ""},
                                   {2, "anna", "pts/9", ""},
                                   {3, "eve", "../utmp", ""},
                                   {4, "eve", "/etc/passwd", ""}};
  for (const TerminalSession& s : cases) EXPECT_FALSE(sessions.SendMessage(s, "t", "m")) << s.Line;
}

TEST(TerminalSafeText, ControlCharactersCannotDriveTheTerminal) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb", "a\r\nb"},
      {"a\r\nb", "a\r\nb"},
      {"tab\tkept", "tab\tkept"},
      {"\x1b[2Jclear", "^[[2Jclear"},
      {"bell\a", "bell^G"},
      {"del\x7f", "del^\x3f"},
      {"c1 \xC2\x9B"
       "x",
       "c1 ?x"},
      {"Grüße", "Grüße"},
      {"tab\tkept, \xE2\x80\xAEreversed", "tab\tkept, ?reversed"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(TerminalSafeText(in), out) << in;
  EXPECT_EQ(TerminalSafeText("lone\rreturn"), "lone^Mreturn");
}

}  // namespace
}  // namespace kalvex
