// The message and program alarms reaching a graphical session: a notification on
// the session's own bus, sent as its user, and a program that runs with the
// session's environment. Real parts throughout: a private session bus with a
// notification service on it, and the scratch user "nobody".
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/system/desktop_notification.h"
#include "platform/system/user_account.h"
#include "private_session_bus.h"
#include "rules/action_platform.h"
#include "rules/action_rule.h"

namespace kalvex {
namespace {

class ListedSource : public SessionSource {
 public:
  explicit ListedSource(std::vector<TerminalSession> sessions) : sessions_(std::move(sessions)) {}
  bool ListSessions(std::vector<TerminalSession>& sessions) override {
    sessions = sessions_;
    return true;
  }

 private:
  std::vector<TerminalSession> sessions_;
};

class GraphicalSession : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "acting for another user needs root";
    user_ = LookUpUser("nobody");
    ASSERT_TRUE(user_.has_value());
    bus_ = std::make_unique<test::PrivateSessionBus>(*user_);
    ASSERT_TRUE(bus_->Ready());
  }
  void TearDown() override { SetActionPlatform(TActionPlatform{}); }

  TerminalSession Desktop() const {
    TerminalSession s;
    s.Id = 7;
    s.UserName = "nobody";
    s.Graphical = true;
    s.Environment = {"DISPLAY=:42", "WAYLAND_DISPLAY=wayland-42",
                     "XDG_RUNTIME_DIR=" + bus_->Folder(),
                     "DBUS_SESSION_BUS_ADDRESS=" + bus_->Address()};
    return s;
  }
  void Install(std::vector<TerminalSession> sessions) {
    TActionPlatform p;
    p.Sessions = std::make_shared<LinuxTerminalSessions>(
        std::make_shared<ListedSource>(std::move(sessions)), std::make_shared<SessionBusNotifier>(),
        bus_->Folder());
    p.Processes = std::make_shared<PosixProcessStarter>();
    SetActionPlatform(std::move(p));
  }
  void Fire(int kind, const std::string& param) {
    TActionRule rule;
    rule.GetActionByType(kind)->SetActive(true);
    rule.GetActionByType(kind)->SetParam(param);
    rule.SetModel("WDC <b>WD10</b> & co");
    rule.Execute(false);
  }

  std::optional<UserAccount> user_;
  std::unique_ptr<test::PrivateSessionBus> bus_;
};

TEST_F(GraphicalSession, MessageArrivesAsANotificationOfTheSessionsUser) {
  Install({Desktop()});
  Fire(sa_showwarning, "{DEVICE}: HEALTH POOR\r\nTEMPERATURE HIGH");
  EXPECT_EQ(bus_->WaitForNotifications(1),
            "caller=" + std::to_string(user_->uid) +
                "\napp=kalvexsvc\nicon=dialog-warning\nsummary=S.M.A.R.T Monitor\n"
                "body=WDC &lt;b&gt;WD10&lt;/b&gt; &amp; co: HEALTH POOR\nTEMPERATURE HIGH\n"
                "urgency=1\ntimeout=15000\nend\n");
}

TEST_F(GraphicalSession, TerminalSessionsKeepTheTerminalAndUnreachableOnesArePassedOver) {
  std::ofstream(bus_->Folder() + "pts-3") << "";
  TerminalSession terminal{1, "nobody", "pts-3", ""};
  TerminalSession noBus = Desktop();
  noBus.Environment = {"DISPLAY=:43"};  // no bus address, no runtime folder
  TerminalSession stranger = Desktop();
  stranger.UserName = "no-such-user-kx";
  Install({terminal, noBus, stranger, Desktop()});
  Fire(sa_showwarning, "HEALTH POOR");
  const std::string log = bus_->WaitForNotifications(1);
  EXPECT_NE(log.find("\nbody=HEALTH POOR\n"), std::string::npos) << log;
  EXPECT_EQ(
      test::WaitForText(bus_->Folder() + "pts-3", [](const std::string& t) { return !t.empty(); }),
      "\r\n\aS.M.A.R.T Monitor\r\n\r\nHEALTH POOR\r\n");
}

TEST_F(GraphicalSession, ProgramRunsWithTheSessionsEnvironmentNotTheServices) {
  setenv("DISPLAY", ":99", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/service/own/bus", 1);
  Install({Desktop()});
  const std::string out = bus_->Folder() + "env";
  Fire(sa_launchprogram, "/bin/sh -c 'id -u > " + out + ".tmp; env | sort >> " + out + ".tmp; mv " +
                             out + ".tmp " + out + "'");
  const std::string env = test::WaitForText(out, [](const std::string& t) { return !t.empty(); });
  unsetenv("DISPLAY");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  for (const std::string& line :
       {std::to_string(user_->uid) + "\n", std::string("\nDISPLAY=:42\n"),
        std::string("\nWAYLAND_DISPLAY=wayland-42\n"), "\nXDG_RUNTIME_DIR=" + bus_->Folder() + "\n",
        "\nDBUS_SESSION_BUS_ADDRESS=" + bus_->Address() + "\n", "\nHOME=" + user_->home + "\n",
        std::string("\nUSER=nobody\n"), std::string("\nPATH=")}) {
    EXPECT_NE(env.find(line), std::string::npos) << line << " not in\n" << env;
  }
  EXPECT_EQ(env.find(":99"), std::string::npos) << env;
  EXPECT_EQ(env.find("/service/own/bus"), std::string::npos) << env;
}

}  // namespace
}  // namespace kalvex
