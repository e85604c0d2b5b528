// The main routine with real processes: the first start shows its main window; a
// later one in the same session hands its parameters over, shows no window and ends
// with 0; the first window receives them and goes on. SIGTERM ends it like closing,
// also in the middle of the start-up; a failing start-up step is shown once.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "desktop/product_constants.h"
#include "platform/registry/registry.h"
#include "tests/desktop/desktop_test_support.h"
#include "tests/modules/local_http_server.h"

namespace {

namespace fs = std::filesystem;
using kalvex::test::ReadTextFile;

bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 3000; ++i) {  // bounded, so a fault fails instead of hanging
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

class DesktopStart : public ::testing::Test {
 protected:
  DesktopStart()
      : folder_(fs::temp_directory_path() / ("kalvex-start-" + std::to_string(getpid()))) {
    fs::create_directories(folder_ / "run");
    fs::permissions(folder_ / "run", fs::perms::owner_all);  // a runtime folder is private
    fs::create_directories(folder_ / "config");
  }
  ~DesktopStart() override {
    // A test that failed part way leaves its programs running: end them before the folder goes.
    for (pid_t pid : running_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    fs::remove_all(folder_);
  }

  // Starts the program with its output in `out`; answers the process.
  pid_t Start(const std::string& out, std::vector<std::string> params) {
    const std::string helper =
        (fs::read_symlink("/proc/self/exe").parent_path() / "desktop_start_helper").string();
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test program
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
      setenv("KALVEX_USER_REGISTRY", (folder_ / "user.db").c_str(), 1);
      setenv("KALVEX_SYSTEM_REGISTRY", (folder_ / "machine.db").c_str(), 1);
      setenv("KALVEX_RUN_DIR", (folder_ / "run").c_str(), 1);
      setenv("KALVEX_MAKER_HOST", makerHost_.c_str(), 1);
      setenv("KALVEX_START_OUT", (folder_ / out).c_str(), 1);
      setenv("KALVEX_START_STOP", (folder_ / "stop").c_str(), 1);
      setenv("KALVEX_START_SHOWN", (folder_ / "shown.log").c_str(), 1);
      setenv("TMPDIR", folder_.c_str(), 1);
      for (const auto& [name, value] : extraEnvironment_) setenv(name.c_str(), value.c_str(), 1);
      params.insert(params.begin(), helper);
      std::vector<char*> argv;
      for (std::string& p : params) argv.push_back(p.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    if (pid > 0) running_.push_back(pid);
    return pid;
  }
  int ExitCode(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    std::erase(running_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The exit code once the program ended by itself; -2 (and killed) when it still
  // runs after half a minute.
  int ExitCodeUnlessStuck(pid_t pid) {
    if (!Eventually([&] { return waitpid(pid, &lastStatus_, WNOHANG) == pid; })) {
      kill(pid, SIGKILL);
      ExitCode(pid);
      return -2;
    }
    std::erase(running_, pid);
    return WIFEXITED(lastStatus_) ? WEXITSTATUS(lastStatus_) : -1;
  }
  bool SettingsSaved() {
    setenv("KALVEX_USER_REGISTRY", (folder_ / "user.db").c_str(), 1);
    kalvex::TRegistry reg(kalvex::HKEY_CURRENT_USER);
    return reg.OpenKeyReadOnly(kalvex::GetProductRegPath()) && reg.ValueExists("VisibleDrives");
  }

  std::string makerHost_ = "127.0.0.1:1";  // refused at once: no update, no page
  std::vector<std::pair<std::string, std::string>> extraEnvironment_;
  int lastStatus_ = 0;
  fs::path folder_;
  std::vector<pid_t> running_;  // started and not yet waited for
};

TEST_F(DesktopStart, ALaterStartHandsOverShowsNoWindowAndEndsWithZero) {
  const pid_t first = Start("first.log", {});
  ASSERT_TRUE(Eventually([&] { return ReadTextFile(folder_ / "first.log") == "window\n"; }));
  EXPECT_EQ(ExitCode(Start("second.log", {"-show3"})), 0);
  EXPECT_EQ(ExitCode(Start("third.log", {})), 0);
  EXPECT_EQ(ReadTextFile(folder_ / "second.log"), "");
  EXPECT_EQ(ReadTextFile(folder_ / "third.log"), "");
  // "-show3" CR LF as UTF-16 little-endian with data kind 1, then an empty text.
  EXPECT_EQ(ReadTextFile(folder_ / "first.log"),
            "window\n"
            "1 2d00730068006f00770033000d000a00\n"
            "1 \n");
  std::ofstream(folder_ / "stop").put('x');
  EXPECT_EQ(ExitCode(first), 0);
}

TEST_F(DesktopStart, TheSessionEndingSignalEndsWithZeroAndSavesTheSettings) {
  const pid_t first = Start("first.log", {});
  ASSERT_TRUE(Eventually([&] { return ReadTextFile(folder_ / "first.log") == "window\n"; }));
  kill(first, SIGTERM);
  EXPECT_EQ(ExitCode(first), 0);
  EXPECT_TRUE(SettingsSaved());
}

// The maker's server stalls at one request of the start-up; the signal comes while
// the program waits for it.
TEST_F(DesktopStart, TheSessionEndingSignalDuringTheStartUpEndsItAsClosingDoes) {
  struct Case {
    const char* stalls;
    bool online;
  };
  for (const Case& c : {Case{"/onlinecheck.html", false}, Case{"/ad/ad.php", true}}) {
    kalvex::test::LocalHttpServer server;
    if (c.online) server.Set("/onlinecheck.html", {200, "ONLINE"});
    server.Set(c.stalls, {200, "", 0, true});
    makerHost_ = server.HostPort();
    const pid_t pid = Start("start.log", {});
    ASSERT_TRUE(Eventually([&] { return server.Hits(c.stalls) > 0; })) << c.stalls;
    kill(pid, SIGTERM);
    EXPECT_EQ(0, ExitCodeUnlessStuck(pid)) << c.stalls;
    EXPECT_EQ("", ReadTextFile(folder_ / "start.log")) << c.stalls;  // no main window
    EXPECT_TRUE(SettingsSaved()) << c.stalls;
    fs::remove_all(folder_ / "user.db");
  }
}

// The signal while a start-up box is up, while the main window is made and not yet
// shown, or while a drive client waits for the service during the first fill of the
// list: the program ends as closing does, with no box after it and no window shown.
TEST_F(DesktopStart, TheSessionEndingSignalAnywhereInTheStartUpEndsItAsClosingDoes) {
  const std::string unreachable = "message Connection to Kalvex Service could not be established!\n";
  const std::string noDrives = "message No S.M.A.R.T capable drives were found!\n";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> environment;
    std::string before;  // the log when the signal is sent; also the log at the end
    bool stepFails;      // the start-up step's error box (read-only registry)
  };
  const Case cases[] = {
      {"service box", {{"KALVEX_START_WINDOW", "real"}, {"KALVEX_START_HOLD_MESSAGE", "1"}},
       unreachable, false},
      {"no drives box", {{"KALVEX_START_WINDOW", "real"}, {"KALVEX_START_HOLD_MESSAGE", "2"}},
       unreachable + noDrives, false},
      {"drive client waits",
       {{"KALVEX_START_WINDOW", "real"}, {"KALVEX_START_SERVICE", "uninitialized"}},
       "waiting\n", false},
      {"made, not shown", {{"KALVEX_START_WINDOW", "signal"}}, "window\n", false},
      {"error box",
       {{"KALVEX_START_READONLY_REGISTRY", "1"}, {"KALVEX_START_HOLD_MESSAGE", "1"}},
       "message ", true},
  };
  kalvex::test::LocalHttpServer server;
  server.Set("/onlinecheck.html", {200, "ONLINE"});
  server.Set("/ad/ad.php", {200, "<html>news</html>"});
  for (const Case& c : cases) {
    if (c.stepFails) {
      makerHost_ = server.HostPort();  // a new page: its digest cannot be stored
      setenv("KALVEX_USER_REGISTRY", (folder_ / "user.db").c_str(), 1);
      kalvex::TRegistry reg(kalvex::HKEY_CURRENT_USER);
      ASSERT_TRUE(reg.OpenKey(kalvex::GetProductRegPath(), true));
      reg.WriteString("Transparenz", "20");  // the hive exists, so it opens read-only
    }
    extraEnvironment_ = c.environment;
    const pid_t pid = Start("start.log", {});
    ASSERT_TRUE(Eventually([&] { return ReadTextFile(folder_ / "start.log").find(c.before) == 0; }))
        << c.what << ": " << ReadTextFile(folder_ / "start.log");
    kill(pid, SIGTERM);
    EXPECT_EQ(0, ExitCodeUnlessStuck(pid)) << c.what;
    const std::string log = ReadTextFile(folder_ / "start.log");
    if (c.stepFails) {
      EXPECT_EQ(log.find('\n'), log.size() - 1) << c.what << ": " << log;  // the box alone
    } else {
      EXPECT_EQ(log, c.before) << c.what;
      EXPECT_TRUE(SettingsSaved()) << c.what;
    }
    EXPECT_EQ("", ReadTextFile(folder_ / "shown.log")) << c.what;
    fs::remove_all(folder_ / "user.db");
    fs::remove(folder_ / "start.log");
  }
}

// The main window's first showing may end the program (no drives): the request
// has been started, and the install id stored, before that.
TEST_F(DesktopStart, TheStatisticsRequestStartsBeforeTheMainWindowIsShown) {
  const pid_t first = Start("first.log", {});
  ASSERT_TRUE(Eventually([&] { return !ReadTextFile(folder_ / "shown.log").empty(); }));
  EXPECT_EQ("AppID stored\n", ReadTextFile(folder_ / "shown.log"));
  std::ofstream(folder_ / "stop").put('x');
  EXPECT_EQ(0, ExitCodeUnlessStuck(first));
}

// A read-only user registry refuses the notification page's digest and the install
// id: the first refusal is shown, and the program still starts.
TEST_F(DesktopStart, AStartUpStepThatFailsIsShownOnceAndTheStartGoesOn) {
  kalvex::test::LocalHttpServer server;
  server.Set("/onlinecheck.html", {200, "ONLINE"});
  server.Set("/ad/ad.php", {200, "<html>news</html>"});
  makerHost_ = server.HostPort();
  {
    setenv("KALVEX_USER_REGISTRY", (folder_ / "user.db").c_str(), 1);
    kalvex::TRegistry reg(kalvex::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(kalvex::GetProductRegPath(), true));
    reg.WriteString("Transparenz", "20");  // the hive exists, so it opens read-only
  }
  extraEnvironment_ = {{"KALVEX_START_READONLY_REGISTRY", "1"}};
  const pid_t first = Start("first.log", {});
  ASSERT_TRUE(Eventually([&] { return !ReadTextFile(folder_ / "shown.log").empty(); }));
  const std::string log = ReadTextFile(folder_ / "first.log");
  EXPECT_EQ(0u, log.find("message ")) << log;
  EXPECT_EQ(log.find("message "), log.rfind("message ")) << log;  // once
  EXPECT_NE(std::string::npos, log.find("\nwindow\n")) << log;
  std::ofstream(folder_ / "stop").put('x');
  EXPECT_EQ(0, ExitCodeUnlessStuck(first));
}

}  // namespace
