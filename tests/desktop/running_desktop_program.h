#pragma once
// The desktop program TELMORA_KALVEX started as a user starts it, for the desktop
// benchmarks and screenshots: the built kalvexsvc on the sample machine, the maker's
// servers answering on loopback ("ONLINE" for the online check, 404 otherwise) and
// a scratch home with its XDG folders. The environment it sets is the program's.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/system/program_folder.h"
#include "tests/desktop/running_kalvexsvc.h"
#include "tests/modules/local_http_server.h"

namespace kalvex::test {

class RunningDesktopWorld {
 public:
  RunningDesktopWorld() {
    maker_.Set("/onlinecheck.html", HttpReply(200, "ONLINE"));
    std::string pattern = "/tmp/kalvex-home-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    home_ = pattern;
    for (const char* sub : {"/data", "/config", "/cache", "/run"}) {
      std::filesystem::create_directories(home_ + sub);
    }
    std::filesystem::permissions(home_ + "/run", std::filesystem::perms::owner_all);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_DATA_HOME", (home_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home_ + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home_ + "/run").c_str(), 1);
    setenv("KALVEX_MAKER_HOST", maker_.HostPort().c_str(), 1);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);  // WebEngine refuses its sandbox as root
    started_ = service_.Start();
  }
  ~RunningDesktopWorld() {
    std::error_code ignored;
    if (!home_.empty()) std::filesystem::remove_all(home_, ignored);
  }
  RunningDesktopWorld(const RunningDesktopWorld&) = delete;
  RunningDesktopWorld& operator=(const RunningDesktopWorld&) = delete;

  // False when the scratch home or the service could not be made ready.
  bool Started() const { return started_; }
  const std::string& Home() const { return home_; }
  // The program's output, away from the caller's.
  std::string ProgramLog() const { return home_ + "/program.log"; }

  // Starts the built program with KALVEX_READY_FILE = `readyFile` (none when empty).
  pid_t StartProgram(const std::string& readyFile) const {
    const std::string program = ProgramFolder() + "../../forms/TELMORA_KALVEX";
    const std::string log = ProgramLog();
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives its caller
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(out, 1);
      dup2(out, 2);
      if (!readyFile.empty()) setenv("KALVEX_READY_FILE", readyFile.c_str(), 1);
      execl(program.c_str(), program.c_str(), nullptr);
      _exit(98);
    }
    return pid;
  }

 private:
  RunningKalvexsvc service_;
  LocalHttpServer maker_;
  std::string home_;
  bool started_ = false;
};

}  // namespace kalvex::test
