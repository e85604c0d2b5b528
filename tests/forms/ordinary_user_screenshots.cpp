// The system as an ordinary user meets it on a real install, under a real display:
// kalvexsvc runs as root with its production file modes (the system hive and the
// rules closed to others), and TELMORA_KALVEX runs as "nobody" from a copy the user
// may enter (the build tree may lie in a folder closed to others). Grabs the screen
// once the main window shows its drive list and checks the service wrote the shown
// drive's log for that user. Exits non-zero, saying why, on any failure.

#include <signal.h>
#include <sys/prctl.h>

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/system/program_folder.h"
#include "tests/desktop/desktop_test_support.h"
#include "tests/desktop/running_desktop_program.h"
#include "tests/fork_support.h"
#include "tests/forms/screen_program.h"

namespace {

using namespace kalvex;
namespace fs = std::filesystem;
using test::Pause;
using test::WaitForFile;

// The built program with what lies beside it (Data/, help pages, modules), copied into
// `folder`; the program's path there.
std::string CopyProgram(const fs::path& folder) {
  const fs::path built = ProgramFolder() + "../../forms";
  fs::create_directories(folder);
  fs::copy(built / "Data", folder / "Data", fs::copy_options::recursive);
  for (const auto& entry : fs::directory_iterator(built)) {
    const std::string extension = entry.path().extension().string();
    const bool beside = extension == ".html" || extension == ".css" || extension == ".so";
    if (entry.is_regular_file() && (beside || entry.path().filename() == "TELMORA_KALVEX")) {
      fs::copy_file(entry.path(), folder / entry.path().filename());
    }
  }
  return (folder / "TELMORA_KALVEX").string();
}

// Hands the scratch home, and the display's key, to the user the program runs as.
bool GiveHome(const std::string& home, uid_t uid, gid_t gid) {
  if (const char* key = std::getenv("XAUTHORITY"); key != nullptr && fs::exists(key)) {
    fs::copy_file(key, home + "/.Xauthority", fs::copy_options::overwrite_existing);
    setenv("XAUTHORITY", (home + "/.Xauthority").c_str(), 1);
  }
  bool given = chown(home.c_str(), uid, gid) == 0;
  for (const auto& entry : fs::recursive_directory_iterator(home)) {
    given = given && lchown(entry.path().c_str(), uid, gid) == 0;
  }
  return given;
}

// Starts the program as "nobody", with its own user registry in the scratch home.
pid_t StartAsNobody(const std::string& program, const std::string& log, const std::string& ready) {
  return Fork([&] {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives its caller
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(out, 1);
    dup2(out, 2);
    unsetenv("KALVEX_USER_REGISTRY");
    setenv("KALVEX_READY_FILE", ready.c_str(), 1);
    if (!BecomeNobody()) return 97;
    execl(program.c_str(), program.c_str(), nullptr);
    return 98;
  });
}

int Fail(const std::string& why, const std::string& log) {
  std::cerr << "ordinary_user_screenshots: " << why << "\n" << test::ReadTextFile(log);
  return 1;
}

int Run(const std::string& out) {
  test::RunningDesktopWorld world;
  if (!world.Started()) return Fail("kalvexsvc did not start", world.ProgramLog());
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) return Fail("needs root and the user nobody", "");
  // The socket's folder is open to every user on a real install.
  fs::permissions(std::getenv("KALVEX_RUN_DIR"), fs::perms(0755));
  const std::string program = CopyProgram(world.Home() + "/program");
  const std::string log = world.ProgramLog();
  const std::string ready = world.Home() + "/ready";
  if (!GiveHome(world.Home(), nobody->pw_uid, nobody->pw_gid)) return Fail("no home", log);
  const pid_t pid = StartAsNobody(program, log, ready);
  if (!WaitForFile(pid, ready)) return Fail("the main window did not become ready", log);
  Pause(1500);
  if (!QGuiApplication::primaryScreen()->grabWindow(0).save(
          QString::fromStdString(out + "/ordinary_user_drive_list.png"))) {
    return Fail("no picture", log);
  }
  bool driveLog = false;
  for (const auto& entry : fs::directory_iterator(std::getenv("KALVEX_STATE_DIR"))) {
    driveLog = driveLog || entry.path().extension() == ".dat";
  }
  kill(pid, SIGTERM);
  const int status = ExitStatus(pid);
  if (!driveLog) return Fail("the shown drive's log was not written", log);
  if (status != 0) return Fail("the program ended with " + std::to_string(status), log);
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return kalvex::test::ScreenProgramMain(argc, argv, Run); }
