// A rule whose program action really starts a program with the expanded command line.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/text/format_settings.h"
#include "rules/action_platform.h"
#include "rules/action_rules.h"

namespace kalvex {
namespace {

namespace fs = std::filesystem;

// Session list double that reports a fixed list and refuses every message, so only the process
// starter is exercised.
class ListedSessions : public TerminalSessions {
 public:
  explicit ListedSessions(std::vector<TerminalSession> sessions) : sessions_(std::move(sessions)) {}
  bool EnumerateSessions(std::vector<TerminalSession>& sessions) override {
    sessions = sessions_;
    return true;
  }
  bool SendMessage(const TerminalSession&, std::string_view, std::string_view) override {
    return false;
  }

 private:
  std::vector<TerminalSession> sessions_;
};

// The fixture installs a real PosixProcessStarter and two sessions: one without a user name and
// one for "nobody". The destructor installs an empty platform and removes the scratch folder.
class ProgramActionTest : public ::testing::Test {
 protected:
  ProgramActionTest() {
    // Default format settings make a health of 0.25 expand as "25.00".
    SetFormatSettings(TFormatSettings{});
    std::string pattern = (fs::temp_directory_path() / "program.XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    // The folder is opened to every user, so a program started as another user in the service-mode
    // test can write there.
    chmod(dir_.c_str(), 0777);
    TActionPlatform p;
    p.Processes = std::make_shared<PosixProcessStarter>();
    p.Sessions = std::make_shared<ListedSessions>(
        std::vector<TerminalSession>{{0, "", "", ""}, {1, "nobody", "pts/0", ""}});
    SetActionPlatform(std::move(p));
  }
  ~ProgramActionTest() override {
    SetActionPlatform(TActionPlatform{});
    fs::remove_all(dir_);
  }

  // A rule, loaded from its XML text, whose program action writes the placeholders to a file.
  std::unique_ptr<TActionRules> RuleWritingTo(const std::string& name) {
    const std::string path = (dir_ / name).string();
    // The shell writes to a .tmp file and then moves it into place, so WaitForFile never reads a
    // partly written result. "$1" is the quoted "{DEVICE} {HEALTH}" argument, and id -u records
    // which user ran the command.
    const std::string command = "/bin/sh -c 'echo \"$1 $(id -u)\" > " + path + ".tmp && mv " +
                                path + ".tmp " + path + "' sh \"{DEVICE} {HEALTH}\"";
    auto rules = std::make_unique<TActionRules>();
    TActionRule* rule = rules->Add(std::make_unique<TActionRule>());
    rule->GetActionByType(sa_launchprogram)->SetActive(true);
    rule->GetActionByType(sa_launchprogram)->SetParam(command);
    // Saving and reloading makes the test run the rule as read back from its XML form. Get(0) is
    // fetched again because the load replaces the rule objects.
    EXPECT_TRUE(rules->LoadFromXMLString(rules->SaveToXMLString()));
    rule = rules->Get(0);
    rule->SetModel("WDC WD10");
    rule->SetHealth(0.25);
    return rules;
  }

  // Polls for up to about 10 seconds (1000 times 10 ms). If the file never appears, the read gives
  // an empty string and the comparison fails.
  std::string WaitForFile(const std::string& name) {
    for (int i = 0; i < 1000 && !fs::exists(dir_ / name); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
};

TEST_F(ProgramActionTest, TestModeRunsTheExpandedCommandLineDirectly) {
  auto rules = RuleWritingTo("direct");
  // Passing true runs the command line directly as the test's own user, so the expected uid is
  // geteuid().
  rules->Get(0)->Execute(true);
  EXPECT_EQ(WaitForFile("direct"), "WDC WD10 25.00 " + std::to_string(geteuid()) + "\n");
}

TEST_F(ProgramActionTest, HostileDriveTextsReachTheProgramAsWholeArguments) {
  const std::string path = (dir_ / "hostile").string();
  TActionRule rule;
  TSmartAction* program = rule.GetActionByType(sa_launchprogram);
  program->SetActive(true);
  program->SetParam("/bin/sh -c 'printf \"[%s]\" \"$@\" > " + path + ".tmp && mv " + path +
                    ".tmp " + path + "' sh {DEVICE} {SERIALNUMBER}");
  // The quotes, spaces and apostrophe in the drive texts must reach the shell as exactly two
  // arguments, which printf brackets one by one.
  rule.SetModel("EVIL\" \"--injected-arg ST2000 2.5\" HDD");
  rule.SetSerial("O'Brien00");
  rule.Execute(true);
  EXPECT_EQ(WaitForFile("hostile"), "[EVIL\" \"--injected-arg ST2000 2.5\" HDD][O'Brien00]");
}

TEST_F(ProgramActionTest, ServiceModeRunsItOnceForEachLoggedInUser) {
  if (geteuid() != 0) GTEST_SKIP() << "starting programs for other users needs root";
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  auto rules = RuleWritingTo("session");
  // Passing false starts the program for the listed sessions; the expected uid is that of
  // "nobody", the only session with a user name.
  rules->Get(0)->Execute(false);
  EXPECT_EQ(WaitForFile("session"), "WDC WD10 25.00 " + std::to_string(nobody->pw_uid) + "\n");
}

}  // namespace
}  // namespace kalvex
