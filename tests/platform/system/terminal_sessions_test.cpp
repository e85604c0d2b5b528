/*
 * Tests login-record reading and message delivery on a fake layout in a temporary folder: a binary
 * utmp file, a device folder whose terminals are plain files, and a process folder with environ
 * files. UtmpTerminalSessions lists USER_PROCESS records and writes text to terminals inside the
 * device folder. UtmpSessionSource groups records into logins and attaches a display's
 * environment. LinuxTerminalSessions sends to graphical sessions through a DesktopNotifier and to
 * others as text. NotificationBody and TerminalSafeText are checked for how they render markup and
 * control characters.
 */
#include "platform/system/terminal_sessions.h"

#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/system/desktop_notification.h"
#include "platform/system/user_account.h"

namespace kalvex {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A utmp file and a device folder whose "terminals" are plain files.
class FakeLoginRecords : public ::testing::Test {
 protected:
  // mkdtemp fills in the XXXXXX in place and so needs a writable buffer, hence pattern.data().
  // Each test gets its own folder, which the destructor removes with its contents.
  FakeLoginRecords() {
    std::string pattern = (fs::temp_directory_path() / "sessions.XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "dev/pts");
  }
  ~FakeLoginRecords() override { fs::remove_all(root_); }

  void AddRecord(short type, const char* user, const char* line, const char* host) {
    // Fields not set below start at zero. Each call appends one fixed-size record, so records keep
    // the order of the calls.
    struct utmp r {};
    r.ut_type = type;
    std::strncpy(r.ut_user, user, sizeof r.ut_user);
    std::strncpy(r.ut_line, line, sizeof r.ut_line);
    std::strncpy(r.ut_host, host, sizeof r.ut_host);
    std::ofstream(root_ / "utmp", std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(&r), sizeof r);
  }
  // Creates the terminal as an empty file so that what is written to it can be read back with
  // Terminal.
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
  // Id is the record's position in the file: anna is the third record, index 2, after the boot and
  // login-process records.
  EXPECT_EQ(sessions[0].Id, 2);
  EXPECT_EQ(sessions[0].UserName, "anna");
  EXPECT_EQ(sessions[0].Line, "pts/1");
  EXPECT_EQ(sessions[0].Host, "10.0.0.5");
  EXPECT_EQ(sessions[1].UserName, "ben");
  EXPECT_EQ(sessions[1].Line, ":0");
}

// No record was added, so the utmp file does not exist and enumeration reports failure.
TEST_F(FakeLoginRecords, MissingRecordsFileFails) {
  std::vector<TerminalSession> sessions;
  EXPECT_FALSE(Sessions().EnumerateSessions(sessions));
}

TEST_F(FakeLoginRecords, MessageIsWrittenToTheTerminalTitleFirst) {
  AddTerminal("pts/1");
  UtmpTerminalSessions sessions = Sessions();
  EXPECT_TRUE(sessions.SendMessage({0, "anna", "pts/1", ""}, "S.M.A.R.T Monitor",
                                   "HEALTH POOR\r\nTEMPERATURE HIGH\r\n"));
  // The output is CR LF and a bell, then the title, a blank line and the message. One more CR LF
  // follows, even when the message already ends with one.
  EXPECT_EQ(Terminal("pts/1"),
            "\r\n\aS.M.A.R.T Monitor\r\n\r\nHEALTH POOR\r\nTEMPERATURE HIGH\r\n\r\n");
}

TEST_F(FakeLoginRecords, SessionsWithoutATerminalArePassedOver) {
  UtmpTerminalSessions sessions = Sessions();
  // Each case fails. ":0" and an empty line name no file, and pts/9 does not exist. "../utmp" is a
  // real file but lies outside the device folder, and an absolute path is refused too.
  const TerminalSession cases[] = {{0, "ben", ":0", ":0"},
                                   {1, "anna", "", ""},
                                   {2, "anna", "pts/9", ""},
                                   {3, "eve", "../utmp", ""},
                                   {4, "eve", "/etc/passwd", ""}};
  for (const TerminalSession& s : cases) EXPECT_FALSE(sessions.SendMessage(s, "t", "m")) << s.Line;
}

// A process of this test's user in a fake process folder, with its environment.
void AddProcess(const fs::path& proc, const std::string& pid, const std::string& environ) {
  fs::create_directories(proc / pid);
  std::ofstream(proc / pid / "environ", std::ios::binary) << environ;
}

TEST_F(FakeLoginRecords, OneGraphicalLoginIsOneSessionWithItsDisplaysEnvironment) {
  // The records belong to the effective user, so the source can match them to this user's
  // processes in the fake process folder.
  const std::string me = UserName(geteuid());
  AddRecord(USER_PROCESS, me.c_str(), ":0", ":0");
  AddRecord(USER_PROCESS, me.c_str(), "pts/4", ":0");  // a terminal window of that login
  AddRecord(USER_PROCESS, "no-such-user-kx", "pts/1", "10.0.0.5");
  AddRecord(USER_PROCESS, me.c_str(), "pts/5", ":1");  // another display: its own login
  const fs::path proc = root_ / "proc";
  // The s suffix makes a std::string that keeps the NUL separators of an environ file.
  AddProcess(proc, "100", "SECRET=1\0DISPLAY=:1\0XDG_RUNTIME_DIR=/r/1\0"s);
  AddProcess(proc, "200",
             "DISPLAY=:0\0WAYLAND_DISPLAY=wayland-0\0XDG_RUNTIME_DIR=/r/0\0"
             "DBUS_SESSION_BUS_ADDRESS=unix:path=/r/0/bus\0PATH=/x\0SECRET=2\0"s);
  AddProcess(proc, "300", "DISPLAY=:0\0PATH=/not/first\0"s);
  fs::create_directories(proc / "self");
  UtmpSessionSource source((root_ / "utmp").string(), proc.string());
  std::vector<TerminalSession> sessions;
  ASSERT_TRUE(source.ListSessions(sessions));
  // Four user records yield three sessions. pts/4, with host :0, joins the :0 login, while pts/5
  // on display :1 is a login of its own.
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_TRUE(sessions[0].Graphical);
  EXPECT_EQ(sessions[0].Line, ":0");
  // Only the display-related variables and PATH are kept here, in environ order, and SECRET is
  // dropped. They come from process 200, not from process 300, which also has DISPLAY=:0.
  EXPECT_EQ(
      sessions[0].Environment,
      (std::vector<std::string>{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "XDG_RUNTIME_DIR=/r/0",
                                "DBUS_SESSION_BUS_ADDRESS=unix:path=/r/0/bus", "PATH=/x"}));
  EXPECT_FALSE(sessions[1].Graphical);
  EXPECT_EQ(sessions[1].Line, "pts/1");
  // The unknown user has no processes here, so the remote session gets no environment and is not
  // graphical.
  EXPECT_TRUE(sessions[1].Environment.empty());
  EXPECT_TRUE(sessions[2].Graphical);
  EXPECT_EQ(sessions[2].Line, "pts/5");
  EXPECT_EQ(sessions[2].Environment,
            (std::vector<std::string>{"DISPLAY=:1", "XDG_RUNTIME_DIR=/r/1"}));
}

class RecordingNotifier : public DesktopNotifier {
 public:
  bool Notify(const TerminalSession& session, std::string_view title,
              std::string_view message) override {
    sent.push_back(session.UserName + "|" + std::string(title) + "|" + std::string(message));
    return true;
  }
  std::vector<std::string> sent;
};

TEST_F(FakeLoginRecords, GraphicalSessionsGetANotificationAndTerminalsTheText) {
  AddTerminal("pts/1");
  AddTerminal("pts/2");
  auto notifier = std::make_shared<RecordingNotifier>();
  // The source is given empty paths; these tests pass sessions to SendMessage directly.
  LinuxTerminalSessions sessions(std::make_shared<UtmpSessionSource>("", ""), notifier,
                                 (root_ / "dev").string());
  TerminalSession desktop{0, "ben", "pts/2", ":0"};
  desktop.Graphical = true;
  EXPECT_TRUE(sessions.SendMessage(desktop, "S.M.A.R.T Monitor", "HEALTH POOR"));
  EXPECT_TRUE(sessions.SendMessage({1, "anna", "pts/1", ""}, "S.M.A.R.T Monitor", "HEALTH POOR"));
  EXPECT_EQ(notifier->sent, (std::vector<std::string>{"ben|S.M.A.R.T Monitor|HEALTH POOR"}));
  EXPECT_EQ(Terminal("pts/1"), "\r\n\aS.M.A.R.T Monitor\r\n\r\nHEALTH POOR\r\n");
  // A notified graphical session gets nothing written to its terminal.
  EXPECT_EQ(Terminal("pts/2"), "");
}

class FailingNotifier : public DesktopNotifier {
 public:
  // Always reports failure, to drive the fallback path.
  bool Notify(const TerminalSession&, std::string_view, std::string_view) override {
    return false;
  }
};

TEST_F(FakeLoginRecords, DesktopSessionsWithATerminalGetTheTextThereWhenNotNotified) {
  AddTerminal("pts/5");
  LinuxTerminalSessions sessions(std::make_shared<UtmpSessionSource>("", ""),
                                 std::make_shared<FailingNotifier>(), (root_ / "dev").string());
  TerminalSession desktop{0, "ben", "pts/5", ":1"};
  desktop.Graphical = true;
  // When notification fails, a graphical session whose line is a terminal still gets the text
  // there.
  EXPECT_TRUE(sessions.SendMessage(desktop, "S.M.A.R.T Monitor", "HEALTH POOR"));
  EXPECT_EQ(Terminal("pts/5"), "\r\n\aS.M.A.R.T Monitor\r\n\r\nHEALTH POOR\r\n");
  TerminalSession display{1, "ben", ":0", ":0"};
  display.Graphical = true;
  // Line ":0" has no terminal file to fall back to, so the send fails.
  EXPECT_FALSE(sessions.SendMessage(display, "S.M.A.R.T Monitor", "HEALTH POOR"));
}

TEST(NotificationBody, ShowsTheTextAsItStandsWhateverItHolds) {
  const struct {
    std::string in;
    bool markup;
    std::string out;
  } cases[] = {
      {"HEALTH POOR\r\nTEMP HIGH\r\n", true, "HEALTH POOR\nTEMP HIGH\n"},
      {"<b>WD10</b> & \"x\"", true, "&lt;b&gt;WD10&lt;/b&gt; &amp; \"x\""},
      {"<b>WD10</b> & \"x\"", false, "<b>WD10</b> & \"x\""},
      {"EVIL\x1b[2J\tbell\a", false, "EVIL^[[2J^Ibell^G"},
      {"Grüße", true, "Grüße"},
      {"no line break after\r", false, "no line break after^M"},
  };
  // With markup on, CR LF becomes LF and <, > and & are escaped, while quotes are left as they
  // are. With markup off, tags pass unchanged. Control characters, including tab and a trailing
  // lone CR, are shown in caret notation, and non-ASCII letters pass through.
  for (const auto& c : cases) EXPECT_EQ(NotificationBody(c.in, c.markup), c.out) << c.in;
}

TEST(TerminalSafeText, ControlCharactersCannotDriveTheTerminal) {
  // A bare LF becomes CR LF, while an existing CR LF and a tab are kept. ESC, BEL and DEL are
  // shown in caret notation. The multi-byte sequences in the c1 and reversed cases each become one
  // "?", while ordinary non-ASCII letters are kept.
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
  // A CR without a following LF is shown as ^M, unlike the CR of a CR LF pair.
  EXPECT_EQ(TerminalSafeText("lone\rreturn"), "lone^Mreturn");
}

}  // namespace
}  // namespace kalvex
