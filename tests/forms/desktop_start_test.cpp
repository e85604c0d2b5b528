// The main routine with real processes: the first start shows its main window; a
// later one in the same session hands its parameters over, shows no window and ends
// with 0; the first window receives them and goes on. SIGTERM ends it like closing.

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
      setenv("KALVEX_MAKER_HOST", "127.0.0.1:1", 1);  // refused at once: no update, no page
      setenv("KALVEX_START_OUT", (folder_ / out).c_str(), 1);
      setenv("KALVEX_START_STOP", (folder_ / "stop").c_str(), 1);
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
  setenv("KALVEX_USER_REGISTRY", (folder_ / "user.db").c_str(), 1);
  kalvex::TRegistry reg(kalvex::HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKeyReadOnly(kalvex::GetProductRegPath()));
  EXPECT_TRUE(reg.ValueExists("VisibleDrives"));
}

}  // namespace
