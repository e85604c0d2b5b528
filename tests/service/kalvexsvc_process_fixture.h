#pragma once
// The built kalvexsvc as a process of its own: scratch registry, socket, unit, state
// and account folders, its output in a log file, and a client to it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <utmp.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/kalvex_svc_intf.h"
#include "platform/registry/registry.h"
#include "platform/system/program_folder.h"
#include "service/kalvex_service.h"
#include "service_test_support.h"
#include "tests/fork_support.h"
#include "tests/temp_folder.h"

extern char** environ;

namespace kalvex::test {

// The build tree this test program belongs to, with a trailing "/".
inline std::string BuildRoot() { return ProgramFolder() + "../../"; }

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls until `done` holds, for at most a generous bound; never asserts on time.
inline bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 600; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// Starts the program with its output in `log`; returns the pid.
inline pid_t StartLogged(const std::string& program, const std::vector<std::string>& args,
                         const std::string& log) {
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// One login record: its user, terminal line (":0" for a display) and host.
struct LoginRecord {
  std::string user;
  std::string line;
  std::string host;
};

inline void WriteLoginRecords(const std::string& path, const std::vector<LoginRecord>& records) {
  std::ofstream out(path, std::ios::binary);
  for (const LoginRecord& r : records) {
    struct utmp record {};
    record.ut_type = USER_PROCESS;
    record.ut_pid = getpid();
    strncpy(record.ut_user, r.user.c_str(), sizeof record.ut_user - 1);
    strncpy(record.ut_line, r.line.c_str(), sizeof record.ut_line - 1);
    strncpy(record.ut_host, r.host.c_str(), sizeof record.ut_host - 1);
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
  }
}

// A folder inside the build tree, so the executable can be linked into it rather than copied.
class BuildScratch {
 public:
  BuildScratch() {
    std::string pattern = ProgramFolder() + "kalvexsvc-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
    chmod(path_.c_str(), 0755);
  }
  ~BuildScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  BuildScratch(const BuildScratch&) = delete;
  BuildScratch& operator=(const BuildScratch&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The service of this build tree, run from a scratch folder with scratch data; the
// login records are root_.Path() + "utmp".
class KalvexsvcFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    chmod(root_.Path().c_str(), 0755);
    unsetenv("JOURNAL_STREAM");
    setenv("KALVEX_SYSTEM_REGISTRY", (root_.Path() + "system").c_str(), 1);
    setenv("KALVEX_USER_REGISTRY", (root_.Path() + "user").c_str(), 1);
    setenv("KALVEX_RUN_DIR", (root_.Path() + "run").c_str(), 1);
    setenv("KALVEX_SYSTEMD_DIR", (root_.Path() + "systemd").c_str(), 1);
    setenv("KALVEX_STATE_DIR", (root_.Path() + "state").c_str(), 1);
    setenv("KALVEX_GROUP_PREFIX", GroupPrefix().c_str(), 1);
    setenv("KALVEX_UTMP", (root_.Path() + "utmp").c_str(), 1);
    setenv("KALVEX_MACHINE", SourcePath("data/machines/sample.json").c_str(), 1);
    const std::string built = BuildRoot() + "service/kalvexsvc";
    ASSERT_TRUE(std::filesystem::exists(built)) << built << " is not built";
    program_ = folder_.Path() + "kalvexsvc";
    std::error_code linkError;
    std::filesystem::create_hard_link(built, program_, linkError);
    if (linkError) std::filesystem::copy_file(built, program_);
    const std::string database = BuildRoot() + "data/smartattributes.dat";
    if (std::filesystem::exists(database))
      std::filesystem::copy_file(database, folder_.Path() + "smartattributes.dat");
    log_ = root_.Path() + "kalvexsvc.log";
  }
  // groupadd's root for -INSTALL: copies of the system's account files, so no test adds a
  // group to the machine.
  std::string GroupPrefix() {
    const std::string prefix = root_.Path() + "accounts";
    std::filesystem::create_directories(prefix + "/etc");
    for (const char* name : {"group", "gshadow", "passwd", "shadow", "login.defs"}) {
      std::error_code ignored;
      std::filesystem::copy_file(std::string("/etc/") + name, prefix + "/etc/" + name, ignored);
    }
    return prefix;
  }
  void TearDown() override {
    svc_.reset();
    if (server_ > 0) {
      kill(server_, SIGKILL);
      ExitStatus(server_);
    }
    for (const char* name : {"KALVEX_SYSTEMD_DIR", "KALVEX_STATE_DIR", "KALVEX_GROUP_PREFIX",
                             "KALVEX_UTMP", "KALVEX_MACHINE"}) {
      unsetenv(name);
    }
  }

  int RunToEnd(const std::vector<std::string>& args) {
    return ExitStatus(StartLogged(program_, args, log_));
  }

  void StartService() {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kPerfDiskKey, true));
    ASSERT_EQ(RunToEnd({"-REGSERVER"}), 0) << ReadText(log_);
    server_ = StartLogged(program_, {}, log_);
    ASSERT_GT(server_, 0);
    ASSERT_TRUE(Eventually([&] { return CreateKalvexSvc(svc_) == S_OK; })) << ReadText(log_);
    ASSERT_TRUE(Eventually([&] {
      int32_t ready = 0;
      return svc_->IsInitialized(ready) == S_OK && ready == 1;
    }));
  }

  int StopService() {
    svc_.reset();
    kill(server_, SIGTERM);
    const int code = ExitStatus(server_);
    server_ = -1;
    return code;
  }

  TempFolder root_;
  BuildScratch folder_;
  std::string program_;
  std::string log_;
  pid_t server_ = -1;
  std::unique_ptr<IKalvexSvc> svc_;
};

}  // namespace kalvex::test
