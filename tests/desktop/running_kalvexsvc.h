#pragma once
// The built kalvexsvc running on the sample machine with scratch registry hives,
// socket and unit folders, for the desktop tests and benchmarks. This process is
// its client: the environment it sets is the one both sides use.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "client/kalvex_svc_intf.h"
#include "platform/registry/registry.h"
#include "platform/system/program_folder.h"
#include "service/kalvex_service.h"
#include "tests/fork_support.h"

namespace kalvex::test {

class RunningKalvexsvc {
 public:
  // Prepares the folders below the calling program's folder (so the service can be
  // linked there rather than copied); the build tree is two folders up.
  RunningKalvexsvc() {
    std::string pattern = ProgramFolder() + "kalvexsvc-desktop-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern + "/";
    const std::string build = ProgramFolder() + "../../";
    for (const char* name : {"KALVEX_SYSTEM_REGISTRY", "KALVEX_USER_REGISTRY", "KALVEX_SYSTEMD_DIR",
                             "KALVEX_STATE_DIR"}) {
      setenv(name, (root_ + name).c_str(), 1);
    }
    // Socket paths are short (108 bytes): the run folder must not sit deep in the build tree.
    std::string run = "/tmp/kalvex-run-XXXXXX";
    if (mkdtemp(run.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    run_ = run;
    setenv("KALVEX_RUN_DIR", run_.c_str(), 1);
    const char* source = getenv("KALVEX_SOURCE_DIR");
    setenv(
        "KALVEX_MACHINE",
        (std::string(source != nullptr ? source : KALVEX_SOURCE_DIR) + "/data/machines/sample.json")
            .c_str(),
        1);
    program_ = root_ + "kalvexsvc";
    std::error_code error;
    std::filesystem::create_hard_link(build + "service/kalvexsvc", program_, error);
    if (error) std::filesystem::copy_file(build + "service/kalvexsvc", program_, error);
    std::filesystem::copy_file(build + "data/smartattributes.dat", root_ + "smartattributes.dat",
                               error);
    log_ = root_ + "kalvexsvc.log";
  }
  ~RunningKalvexsvc() {
    Stop();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    std::filesystem::remove_all(run_, ignored);
    unsetenv("KALVEX_MACHINE");
  }
  RunningKalvexsvc(const RunningKalvexsvc&) = delete;
  RunningKalvexsvc& operator=(const RunningKalvexsvc&) = delete;

  // Registers the class, starts the service and waits (a generous bound) until it
  // reports itself initialised; false when it does not.
  bool Start() {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(kPerfDiskKey, true)) return false;
    if (ExitStatus(Run("-REGSERVER")) != 0) return false;
    pid_ = Run("");
    for (int i = 0; i < 400; ++i) {
      std::unique_ptr<IKalvexSvc> svc;
      int32_t ready = 0;
      if (CreateKalvexSvc(svc) == S_OK && svc->IsInitialized(ready) == S_OK && ready == 1) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Ends the service (SIGTERM) and waits for it; its exit status, or -1 when none ran.
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    const int status = ExitStatus(pid_);
    pid_ = -1;
    return status;
  }
  pid_t Pid() const { return pid_; }  // -1 when it does not run
  const std::string& LogFile() const { return log_; }
  const std::string& RunFolder() const { return run_; }

 private:
  // Runs the service program with one switch (none when empty), its output in the log.
  pid_t Run(const std::string& option) {
    return Fork([&] {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that dies
      int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(log, 1);
      dup2(log, 2);
      if (option.empty()) {
        execl(program_.c_str(), program_.c_str(), nullptr);
      } else {
        execl(program_.c_str(), program_.c_str(), option.c_str(), nullptr);
      }
      return 98;
    });
  }

  std::string root_;
  std::string run_;
  std::string program_;
  std::string log_;
  pid_t pid_ = -1;
};

}  // namespace kalvex::test
