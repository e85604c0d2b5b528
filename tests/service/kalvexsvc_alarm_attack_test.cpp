// The message and program alarms of the built kalvexsvc, attacked by ordinary users
// with sessions on this machine: the environment of their processes, their session
// bus addresses and the programs started for them are theirs to choose. Real parts
// throughout: the service process, login records, a private session bus with a
// notification service, and the scratch users "nobody" and "daemon".

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kalvexsvc_process_fixture.h"
#include "platform/system/user_account.h"
#include "rules/action_rules.h"
#include "rules/smart_action.h"
#include "tests/rules/private_session_bus.h"
#include "tests/rules/session_processes.h"

namespace kalvex {
namespace {

namespace fs = std::filesystem;
using test::Eventually;
using test::ReadText;

// A figure of /proc/<pid>/status in KiB ("VmHWM", "VmRSS"); -1 when missing.
long StatusKiB(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return -1;
}

size_t Threads(pid_t pid) {
  size_t count = 0;
  std::error_code error;
  for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error);
       it != fs::directory_iterator(); it.increment(error)) {
    ++count;
  }
  return count;
}

// A value of a D-Bus address, with every byte outside the plain ones escaped.
std::string BusAddressValue(const std::string& text) {
  std::string escaped;
  for (const unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '/' || c == '.') {
      escaped += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      escaped += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return escaped;
}

std::vector<pid_t> ListedPids(const std::string& path) {
  std::vector<pid_t> pids;
  std::ifstream in(path);
  for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  return pids;
}

std::string Comm(pid_t pid) {
  std::string comm = ReadText("/proc/" + std::to_string(pid) + "/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

// Every drive of the sample machine is warmer than 1 degree: with the warning
// threshold at 1, a temperature rule fires for each of them at every cycle.
constexpr int32_t kWarmest = 1;

class AlarmAttack : public test::KalvexsvcFixture {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "acting for other users needs root";
    nobody_ = LookUpUser("nobody");
    ASSERT_TRUE(nobody_.has_value());
    ASSERT_NO_FATAL_FAILURE(test::KalvexsvcFixture::SetUp());
  }
  void TearDown() override {
    test::KalvexsvcFixture::TearDown();
    for (const pid_t pid : ListedPids(Programs())) {
      if (Comm(pid) == "sleep") kill(pid, SIGKILL);  // started for this test, by the service
    }
    for (const pid_t pid : sessionProcesses_) {
      kill(pid, SIGKILL);
      ExitStatus(pid);
    }
  }

  pid_t Track(pid_t pid) {
    sessionProcesses_.push_back(pid);
    return pid;
  }

  // Rules with one temperature rule whose action `kind` has `param`; the save is a cycle.
  void SaveTemperatureRule(int kind, const std::string& param) {
    ASSERT_EQ(svc_->SetThreshold(2, 0, kWarmest), S_OK);
    TActionRules rules;
    TActionRule* rule = rules.Add(std::make_unique<TActionRule>());
    rule->SetName("too warm");
    rule->SetCategories(4);
    rule->SetThresholds(1);
    TSmartAction* action = rule->GetActionByType(kind);
    action->SetActive(true);
    action->SetParam(param);
    ASSERT_EQ(svc_->SaveRuleXML(rules.SaveToXMLString()), S_OK);
  }

  // One more polling cycle, as any change of the thresholds asks for.
  void Cycle() { ASSERT_EQ(svc_->SetThreshold(2, 0, kWarmest), S_OK); }
  // One more polling cycle, once it has ended.
  void WholeCycle() {
    uint32_t before = 0;
    ASSERT_EQ(svc_->LastUpdate(before), S_OK);
    ASSERT_NO_FATAL_FAILURE(Cycle());
    ASSERT_TRUE(Eventually([&] {
      uint32_t last = 0;
      return svc_->LastUpdate(last) == S_OK && last != 0 && last != before;
    }));
  }

  int DrivesAlarming() {
    int count = 0;
    for (int32_t n = 0; n < 256; ++n) {
      int32_t missing = -1;
      int32_t temperature = 0;
      if (svc_->SetCurrentDrive(n, missing) == S_OK && missing == 0 &&
          svc_->GetTemperature(temperature) == S_OK && temperature > kWarmest)
        ++count;
    }
    return count;
  }

  // Where the programs started for the sessions note their pids; "nobody" may write there.
  std::string Programs() const { return root_.Path() + "programs/pids"; }
  // A program that notes its pid, writes a line to each standard stream and never ends.
  std::string SleepingProgram() const {
    fs::create_directories(root_.Path() + "programs");
    chmod((root_.Path() + "programs").c_str(), 0777);
    // The quotes keep the lines written apart from the command line, which may be logged.
    return "/bin/sh -c 'echo $$ >> " + Programs() +
           "; echo FORGED\"\"-OUT; echo FORGED\"\"-ERR >&2; exec sleep 600'";
  }
  // The programs noted so far, once each has written its lines and sleeps.
  std::vector<pid_t> SleepingPrograms(size_t count) {
    std::vector<pid_t> pids;
    Eventually([&] {
      pids = ListedPids(Programs());
      if (pids.size() < count) return false;
      for (const pid_t pid : pids) {
        if (Comm(pid) != "sleep") return false;
      }
      return true;
    });
    return pids;
  }

  std::optional<UserAccount> nobody_;
  std::vector<pid_t> sessionProcesses_;
};

bool HasNotification(const test::PrivateSessionBus& bus) {
  return ReadText(bus.Folder() + "log").find("\nend\n") != std::string::npos;
}

// A process of one graphical session points its environment at 1 GiB of its memory.
// The service reads a small bound of it, and the other session still gets its message.
class HugeEnvironmentAttack : public AlarmAttack,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(HugeEnvironmentAttack, NeitherBloatsTheServiceNorSilencesTheOtherSession) {
  const std::optional<UserAccount> attacker = LookUpUser(GetParam());
  ASSERT_TRUE(attacker.has_value());
  test::PrivateSessionBus bus(*nobody_);
  ASSERT_TRUE(bus.Ready());
  test::WriteLoginRecords(root_.Path() + "utmp",
                          {{attacker->name, ":71", ":71"}, {"nobody", ":72", ":72"}});
  ASSERT_NO_FATAL_FAILURE(StartService());
  const long start = StatusKiB(server_, "VmHWM");
  ASSERT_GT(start, 0);

  Signal ready;
  Track(test::HugeEnvironment(*attacker, ":71", size_t{1} << 30, ready));
  ASSERT_TRUE(ready.Wait()) << "prctl(PR_SET_MM_MAP) refused";
  Track(test::SessionProcess(*nobody_, {"DISPLAY=:72", "DBUS_SESSION_BUS_ADDRESS=" + bus.Address()}));
  ASSERT_NO_FATAL_FAILURE(SaveTemperatureRule(sa_showwarning, "drive too warm"));

  constexpr long kBoundKiB = 30 * 1024;
  const auto growth = [&] { return StatusKiB(server_, "VmHWM") - start; };
  Eventually([&] { return HasNotification(bus) || growth() >= kBoundKiB; });
  EXPECT_LT(growth(), kBoundKiB) << "peak resident memory grew from " << start << " KiB";
  const std::string notifications = ReadText(bus.Folder() + "log");
  EXPECT_NE(notifications.find("caller=" + std::to_string(nobody_->uid) + "\n"), std::string::npos)
      << notifications;
  EXPECT_NE(notifications.find("\nbody=drive too warm\n"), std::string::npos) << notifications;
  EXPECT_EQ(StopService(), 0) << ReadText(log_);
}

INSTANTIATE_TEST_SUITE_P(OfAnotherUserOrTheSameUser, HugeEnvironmentAttack,
                         ::testing::Values("daemon", "nobody"));

// DBUS_SESSION_BUS_ADDRESS=unixexec:... would have the bus library start a program.
// Only a local socket is taken: the message goes to the session's runtime folder bus.
TEST_F(AlarmAttack, ABusAddressThatStartsAProgramStartsNothing) {
  test::PrivateSessionBus bus(*nobody_);
  ASSERT_TRUE(bus.Ready());
  const std::string marker = bus.Folder() + "bus-program-ran";
  const std::string script = "touch " + marker + "; echo FORGED\"\"-LINE >&2";
  std::string runtime = bus.Folder();
  runtime.pop_back();
  test::WriteLoginRecords(root_.Path() + "utmp", {{"nobody", ":74", ":74"}});
  Track(test::SessionProcess(
      *nobody_, {"DISPLAY=:74", "XDG_RUNTIME_DIR=" + runtime,
                 "DBUS_SESSION_BUS_ADDRESS=unixexec:path=/bin/sh,argv1=-c,argv2=" +
                     BusAddressValue(script)}));
  ASSERT_NO_FATAL_FAILURE(StartService());
  ASSERT_NO_FATAL_FAILURE(SaveTemperatureRule(sa_showwarning, "drive too warm"));

  Eventually([&] { return HasNotification(bus) || fs::exists(marker); });
  EXPECT_FALSE(fs::exists(marker)) << "the bus address started its program";
  const std::string notifications = ReadText(bus.Folder() + "log");
  EXPECT_NE(notifications.find("\nbody=drive too warm\n"), std::string::npos) << notifications;
  EXPECT_EQ(StopService(), 0);
  EXPECT_EQ(ReadText(log_).find("FORGED-LINE"), std::string::npos) << ReadText(log_);
}

// A program alarm's program writes to its standard streams: they lead to /dev/null,
// never into the service's log.
TEST_F(AlarmAttack, AProgramsStandardStreamsLeadNowhere) {
  test::WriteLoginRecords(root_.Path() + "utmp", {{"nobody", "pts/97", ""}});
  ASSERT_NO_FATAL_FAILURE(StartService());
  const size_t alarming = DrivesAlarming();
  ASSERT_GT(alarming, 0u);
  ASSERT_NO_FATAL_FAILURE(SaveTemperatureRule(sa_launchprogram, SleepingProgram()));

  const std::vector<pid_t> programs = SleepingPrograms(alarming);
  ASSERT_EQ(programs.size(), alarming);
  for (const pid_t pid : programs) {
    SCOPED_TRACE(pid);
    for (int fd = 0; fd <= 2; ++fd) {
      std::error_code error;
      const fs::path target =
          fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error);
      EXPECT_EQ(target.string(), "/dev/null") << fd;
    }
  }
  EXPECT_EQ(StopService(), 0);
  const std::string log = ReadText(log_);
  EXPECT_EQ(log.find("FORGED-"), std::string::npos) << log;
}

// Programs that never end, started cycle after cycle: the service waits for all of
// them from one place and keeps its thread count.
TEST_F(AlarmAttack, ProgramsThatNeverEndHoldNoThreadOfTheService) {
  test::WriteLoginRecords(root_.Path() + "utmp", {{"nobody", "pts/97", ""}});
  ASSERT_NO_FATAL_FAILURE(StartService());
  const size_t alarming = DrivesAlarming();
  ASSERT_GT(alarming, 0u);
  ASSERT_NO_FATAL_FAILURE(SaveTemperatureRule(sa_launchprogram, SleepingProgram()));
  ASSERT_EQ(SleepingPrograms(alarming).size(), alarming);
  const size_t before = Threads(server_);

  constexpr size_t kCycles = 3;
  for (size_t cycle = 2; cycle <= kCycles + 1; ++cycle) {
    ASSERT_NO_FATAL_FAILURE(Cycle());
    ASSERT_EQ(SleepingPrograms(cycle * alarming).size(), cycle * alarming);
  }
  EXPECT_LE(Threads(server_), before) << kCycles * alarming << " more programs run";
  EXPECT_EQ(StopService(), 0) << ReadText(log_);
}

// An alarm that reaches nobody, cycle after cycle, is said in the log once.
TEST_F(AlarmAttack, AnAlarmThatReachesNobodySaysSoOnce) {
  test::WriteLoginRecords(root_.Path() + "utmp", {});
  ASSERT_NO_FATAL_FAILURE(StartService());
  ASSERT_NO_FATAL_FAILURE(SaveTemperatureRule(sa_showwarning, "drive too warm"));
  for (int cycle = 0; cycle < 3; ++cycle) ASSERT_NO_FATAL_FAILURE(WholeCycle());
  EXPECT_EQ(StopService(), 0);
  const std::string log = ReadText(log_);
  const std::string said =
      "The message alarm of rule \"too warm\" reached nobody: no one is logged in";
  const size_t first = log.find(said);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("reached nobody", first + said.size()), std::string::npos) << log;
}

}  // namespace
}  // namespace kalvex
