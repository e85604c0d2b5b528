// The message and program alarms of the built kalvexsvc, attacked by ordinary users
// with sessions on this machine: the environment of their processes, their session
// bus addresses and the programs started for them are theirs to choose. Real parts
// throughout: the service process, login records, a private session bus with a
// notification service, and the scratch users "nobody" and "daemon".

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utmp.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/kalvex_svc_intf.h"
#include "platform/system/user_account.h"
#include "rules/action_rules.h"
#include "rules/smart_action.h"
#include "tests/desktop/desktop_test_support.h"
#include "tests/desktop/running_kalvexsvc.h"
#include "tests/platform/com/com_test_support.h"
#include "tests/rules/private_session_bus.h"
#include "tests/rules/session_processes.h"
#include "tests/temp_folder.h"

namespace kalvex {
namespace {

namespace fs = std::filesystem;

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
  std::string comm = test::ReadTextFile("/proc/" + std::to_string(pid) + "/comm");
  if (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return comm;
}

// One login record: its user, terminal line (":0" for a display) and host.
struct LoginRecord {
  std::string user;
  std::string line;
  std::string host;
};

void WriteLoginRecords(const std::string& path, const std::vector<LoginRecord>& records) {
  std::ofstream out(path, std::ios::binary);
  for (const LoginRecord& r : records) {
    utmp record{};
    record.ut_type = USER_PROCESS;
    record.ut_pid = getpid();
    std::strncpy(record.ut_user, r.user.c_str(), sizeof record.ut_user - 1);
    std::strncpy(record.ut_line, r.line.c_str(), sizeof record.ut_line - 1);
    std::strncpy(record.ut_host, r.host.c_str(), sizeof record.ut_host - 1);
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
  }
}

// Every drive of the sample machine is warmer than 1 degree: with the warning
// threshold at 1, a temperature rule fires for each of them at every cycle.
constexpr int32_t kWarmest = 1;

// The built service, its sessions from login records the test writes.
class AlarmAttack : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "acting for other users needs root";
    nobody_ = LookUpUser("nobody");
    ASSERT_TRUE(nobody_.has_value());
    chmod(root_.Path().c_str(), 0755);
    unsetenv("JOURNAL_STREAM");  // the service writes to its log, not to the journal
    setenv("KALVEX_UTMP", Utmp().c_str(), 1);
    service_.emplace();
  }
  void TearDown() override {
    for (const pid_t pid : ListedPids(Programs())) {
      if (pid > 0 && Comm(pid) == "sleep")
        kill(pid, SIGKILL);  // started for this test, by the service
    }
    svc_.reset();
    if (service_ && service_->Pid() > 0) kill(service_->Pid(), SIGKILL);
    service_.reset();
    unsetenv("KALVEX_UTMP");
    for (const pid_t pid : sessionProcesses_) {
      kill(pid, SIGKILL);
      ExitStatus(pid);
    }
  }

  void StartService() {
    ASSERT_TRUE(service_->Start()) << Log();
    ASSERT_EQ(CreateKalvexSvc(svc_), S_OK);
  }
  int StopService() {
    svc_.reset();
    return service_->Stop();
  }
  pid_t Server() const { return service_->Pid(); }
  std::string Log() const { return test::ReadTextFile(service_->LogFile()); }
  std::string Utmp() const { return root_.Path() + "utmp"; }
  // A display no other test program uses, so that runs side by side do not meet.
  static std::string Display(int n) { return ":" + std::to_string(getpid()) + std::to_string(n); }

  // Ends the process with the test; -1 (no process) is passed through.
  pid_t Track(pid_t pid) {
    if (pid > 0) sessionProcesses_.push_back(pid);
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

  test::TempFolder root_;
  std::optional<test::RunningKalvexsvc> service_;
  std::unique_ptr<IKalvexSvc> svc_;
  std::optional<UserAccount> nobody_;
  std::vector<pid_t> sessionProcesses_;
};

bool HasNotification(const test::PrivateSessionBus& bus) {
  return test::ReadTextFile(bus.Folder() + "log").find("\nend\n") != std::string::npos;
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
  const std::string huge = Display(1);
  const std::string desktop = Display(2);
  WriteLoginRecords(Utmp(), {{attacker->name, huge, huge}, {"nobody", desktop, desktop}});
  ASSERT_GT(Track(test::HugeEnvironment(*attacker, huge, size_t{1} << 30)), 0)
      << "prctl(PR_SET_MM_MAP) refused";
  Track(test::SessionProcess(*nobody_,
                             {"DISPLAY=" + desktop, "DBUS_SESSION_BUS_ADDRESS=" + bus.Address()}));
  // Without rules the service looks up no session.
  ASSERT_NO_FATAL_FAILURE(StartService());
  const long start = StatusKiB(Server(), "VmHWM");
  ASSERT_GT(start, 0);
  ASSERT_NO_FATAL_FAILURE(SaveTemperatureRule(sa_showwarning, "drive too warm"));

  constexpr long kBoundKiB = 30 * 1024;
  const auto growth = [&] { return StatusKiB(Server(), "VmHWM") - start; };
  Eventually([&] { return HasNotification(bus) || growth() >= kBoundKiB; });
  EXPECT_LT(growth(), kBoundKiB) << "peak resident memory grew from " << start << " KiB";
  const std::string notifications = test::ReadTextFile(bus.Folder() + "log");
  EXPECT_NE(notifications.find("caller=" + std::to_string(nobody_->uid) + "\n"), std::string::npos)
      << notifications;
  EXPECT_NE(notifications.find("\nbody=drive too warm\n"), std::string::npos) << notifications;
  EXPECT_EQ(StopService(), 0) << Log();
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
  const std::string display = Display(1);
  WriteLoginRecords(Utmp(), {{"nobody", display, display}});
  Track(test::SessionProcess(*nobody_,
                             {"DISPLAY=" + display, "XDG_RUNTIME_DIR=" + runtime,
                              "DBUS_SESSION_BUS_ADDRESS=unixexec:path=/bin/sh,argv1=-c,argv2=" +
                                  BusAddressValue(script)}));
  ASSERT_NO_FATAL_FAILURE(StartService());
  ASSERT_NO_FATAL_FAILURE(SaveTemperatureRule(sa_showwarning, "drive too warm"));

  Eventually([&] { return HasNotification(bus) || fs::exists(marker); });
  EXPECT_FALSE(fs::exists(marker)) << "the bus address started its program";
  const std::string notifications = test::ReadTextFile(bus.Folder() + "log");
  EXPECT_NE(notifications.find("\nbody=drive too warm\n"), std::string::npos) << notifications;
  EXPECT_EQ(StopService(), 0);
  EXPECT_EQ(Log().find("FORGED-LINE"), std::string::npos) << Log();
}

// A program alarm for an ordinary user's session whose program writes a line to each
// standard stream and never ends; set up with the programs of its first cycle running.
class SleepingProgramAlarm : public AlarmAttack {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(AlarmAttack::SetUp());
    if (IsSkipped()) return;
    WriteLoginRecords(Utmp(), {{"nobody", "pts/97", ""}});
    ASSERT_NO_FATAL_FAILURE(StartService());
    alarming_ = DrivesAlarming();
    ASSERT_GT(alarming_, 0u);
    ASSERT_NO_FATAL_FAILURE(SaveTemperatureRule(sa_launchprogram, SleepingProgram()));
    programs_ = SleepingPrograms(alarming_);
    ASSERT_EQ(programs_.size(), alarming_);
  }

  size_t alarming_ = 0;  // programs a cycle starts
  std::vector<pid_t> programs_;
};

// The program's standard streams lead to /dev/null, never into the service's log.
TEST_F(SleepingProgramAlarm, ItsStandardStreamsLeadNowhere) {
  for (const pid_t pid : programs_) {
    SCOPED_TRACE(pid);
    for (int fd = 0; fd <= 2; ++fd) {
      std::error_code error;
      const fs::path target =
          fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error);
      EXPECT_EQ(target.string(), "/dev/null") << fd;
    }
  }
  EXPECT_EQ(StopService(), 0);
  const std::string log = Log();
  EXPECT_EQ(log.find("FORGED-"), std::string::npos) << log;
}

// Started cycle after cycle, the programs are waited for from one place: the service
// keeps its thread count.
TEST_F(SleepingProgramAlarm, ProgramsThatNeverEndHoldNoThreadOfTheService) {
  const size_t before = Threads(Server());
  constexpr size_t kCycles = 3;
  for (size_t cycle = 2; cycle <= kCycles + 1; ++cycle) {
    ASSERT_NO_FATAL_FAILURE(Cycle());
    ASSERT_EQ(SleepingPrograms(cycle * alarming_).size(), cycle * alarming_);
  }
  EXPECT_LE(Threads(Server()), before) << kCycles * alarming_ << " more programs run";
  EXPECT_EQ(StopService(), 0) << Log();
}

// An alarm that reaches nobody, cycle after cycle, is said in the log once.
TEST_F(AlarmAttack, AnAlarmThatReachesNobodySaysSoOnce) {
  WriteLoginRecords(Utmp(), {});
  ASSERT_NO_FATAL_FAILURE(StartService());
  ASSERT_NO_FATAL_FAILURE(SaveTemperatureRule(sa_showwarning, "drive too warm"));
  for (int cycle = 0; cycle < 3; ++cycle) ASSERT_NO_FATAL_FAILURE(WholeCycle());
  EXPECT_EQ(StopService(), 0);
  const std::string log = Log();
  const std::string said =
      "The message alarm of rule \"too warm\" reached nobody: no one is logged in";
  const size_t first = log.find(said);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("reached nobody", first + said.size()), std::string::npos) << log;
}

}  // namespace
}  // namespace kalvex
