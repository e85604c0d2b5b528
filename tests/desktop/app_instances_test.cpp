// The single-instance guard with real processes: one instance per program copy and
// login session; a later start hands its parameters to the first and ends.

#include "desktop/app_instances.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "desktop/event_wait.h"
#include "desktop/startup_wait.h"
#include "platform/base/tick_count.h"
#include "tests/desktop/desktop_test_support.h"

namespace kalvex {
namespace {

namespace fs = std::filesystem;

// The helper program lies next to the running test binary, found through the /proc/self/exe link,
// so the tests work from any build folder.
std::string HelperPath() {
  return (fs::read_symlink("/proc/self/exe").parent_path() / "desktop_instance_helper").string();
}

// Runs the helper with the given arguments in a child process and answers its process id; the
// helper path becomes argv[0].
pid_t Spawn(std::vector<std::string> args) {
  args.insert(args.begin(), HelperPath());
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // execv returns only on failure; the child then leaves with 127 through _exit, so it runs none
    // of the test framework's exit handlers copied from the parent.
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Answers the child's exit code, or -1 when it did not end normally, as when stopped with SIGTERM.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Polls up to 1000 times at 10 ms, about ten seconds, then checks once more so a condition met
// during the last sleep still counts.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

class AppInstances : public ::testing::Test {
 protected:
  AppInstances() {
    // The folder name carries the test's process id so that concurrent runs do not share lock
    // folders; "run" and "other-run" serve as two separate runtime folders.
    folder_ = fs::temp_directory_path() / ("kalvex-instances-" + std::to_string(getpid()));
    fs::create_directories(folder_ / "run");
    fs::create_directories(folder_ / "other-run");
  }
  ~AppInstances() override {
    // Writing the stop file tells the first instance to end; waiting for it before removing the
    // folder keeps its files in place while it still runs.
    std::ofstream(Path("stop")).put('x');
    if (first_ > 0) Wait(first_);
    fs::remove_all(folder_);
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  // Starts the first instance and waits until it has registered.
  void StartFirst() {
    first_ = Spawn({"--path", "/opt/kalvex/TELMORA_KALVEX", "--runtime", Path("run"), "--out",
                    Path("first.log"), "--stop", Path("stop")});
    // The first instance writes "first" once it has registered, so starts made after this find it.
    ASSERT_TRUE(Eventually([&] { return test::ReadTextFile(Path("first.log")) == "first\n"; }));
  }
  std::vector<std::string> Args(const std::string& program, const std::string& runtime,
                                const std::string& out) const {
    return {"--path", program,   "--runtime", Path(runtime),
            "--out",  Path(out), "--stop",    Path("stop")};
  }
  // Runs a start that must hand over and end by itself; answers its exit code.
  int StartAgain(const std::vector<std::string>& params, const std::string& out) {
    // Same program path and runtime folder as the first instance, so this start finds the slot
    // taken.
    std::vector<std::string> args = Args("/opt/kalvex/TELMORA_KALVEX", "run", out);
    args.insert(args.end(), params.begin(), params.end());
    return Wait(Spawn(args));
  }

  fs::path folder_;
  pid_t first_ = -1;
};

TEST_F(AppInstances, ALaterStartHandsItsParametersToTheFirstAndEnds) {
  ASSERT_NO_FATAL_FAILURE(StartFirst());
  // A later start logs "second 1" and ends with code 0, both with parameters and with none.
  EXPECT_EQ(StartAgain({"-show1", "\xC3\xA4 b"}, "2.log"), 0);
  EXPECT_EQ(test::ReadTextFile(Path("2.log")), "second 1\n");
  EXPECT_EQ(StartAgain({}, "3.log"), 0);
  EXPECT_EQ(test::ReadTextFile(Path("3.log")), "second 1\n");
  // "-show1" CR LF "ä b" CR LF as UTF-16 little-endian, no terminating zero; then nothing.
  EXPECT_EQ(test::ReadTextFile(Path("first.log")),
            "first\n"
            "1 Tfmsmartmon 2d00730068006f00770031000d000a00e400200062000d000a00\n"
            "1 Tfmsmartmon \n");
}

// Changing either the program path or the runtime folder gives a separate slot, so each such start
// is a first instance and the original receives nothing.
TEST_F(AppInstances, AnotherProgramCopyOrSessionIsAFirstInstance) {
  ASSERT_NO_FATAL_FAILURE(StartFirst());
  const struct {
    const char* program;
    const char* runtime;
  } cases[] = {{"/home/alice/kalvex/TELMORA_KALVEX", "run"},
               {"/opt/kalvex/TELMORA_KALVEX", "other-run"}};
  int n = 0;
  for (const auto& c : cases) {
    const std::string out = "case" + std::to_string(n++) + ".log";
    std::vector<std::string> args = Args(c.program, c.runtime, out);
    // Had this start been taken for a second one, "-x" would have been handed over and shown in
    // first.log, which the last check rules out.
    args.push_back("-x");
    const pid_t pid = Spawn(args);
    EXPECT_TRUE(Eventually([&] { return !test::ReadTextFile(Path(out)).empty(); }));
    EXPECT_EQ(test::ReadTextFile(Path(out)), "first\n") << c.program << " " << c.runtime;
    // These starts run as first instances and do not end by themselves, so they are stopped and
    // reaped.
    kill(pid, SIGTERM);
    Wait(pid);
  }
  EXPECT_EQ(test::ReadTextFile(Path("first.log")), "first\n");
}

// In process: with slot 1 taken the second object fails CheckInstance(1) but can take slot 2,
// after which InstanceIndex answers 1; leaving the block destroys both objects and frees slot 1.
TEST_F(AppInstances, TheSlotIsFreeAgainOnceTheFirstInstanceEnds) {
  {
    TAppInstances first("/opt/kalvex/TELMORA_KALVEX", Path("run"));
    EXPECT_TRUE(first.CheckInstance(1));
    TAppInstances second("/opt/kalvex/TELMORA_KALVEX", Path("run"));
    EXPECT_FALSE(second.CheckInstance(1));
    EXPECT_TRUE(second.CheckInstance(2));
    EXPECT_EQ(second.InstanceIndex(), 1);
  }
  TAppInstances again("/opt/kalvex/TELMORA_KALVEX", Path("run"));
  EXPECT_TRUE(again.CheckInstance(1));
}

// The wait must last the whole 500 ms even when the 32-bit tick count passes its maximum; from
// 0xFFFFFF00 the count wraps after 256 ms, and the unsigned difference now - start still comes to
// 500.
TEST(StartupWait, LastsTheWholeTimeAlsoWhenTheTickCounterWraps) {
  for (uint32_t start : {1000u, 0xFFFFFF00u, 0xFFFFFFFFu}) {
    uint32_t now = start;
    SetTickCountSourceForTesting([&] { return now; });
    // The fake sleep only advances the fake clock, so no real time passes and the slept total is
    // exact.
    SetSleepForTesting([&](uint32_t ms) { now += ms; });
    WaitProcessingMessages(500);
    EXPECT_EQ(static_cast<uint32_t>(now - start), 500u) << start;
  }
  // Both hooks go back to nullptr so later tests use the real clock and sleep.
  SetSleepForTesting(nullptr);
  SetTickCountSourceForTesting(nullptr);
}

}  // namespace
}  // namespace kalvex
