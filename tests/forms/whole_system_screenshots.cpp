// The whole system as a user meets it, under a real display: kalvexsvc on the
// sample machine, the maker's servers on loopback, TELMORA_KALVEX started with a
// scratch home. Grabs the screen during the splash and once the main window is
// ready, checks the drives of the sample machine reached the launcher's quick list,
// ends the program and checks its settings were saved. Exits non-zero, saying why,
// on any failure.

#include <signal.h>

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "desktop/jump_list.h"
#include "desktop/product_constants.h"
#include "platform/registry/registry.h"
#include "tests/desktop/running_desktop_program.h"

namespace {

using namespace kalvex;

void Pause(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool GrabScreen(const std::string& file) {
  return QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(file));
}

// True once `file` exists; false when the program ends or 30 s pass first.
bool WaitForFile(pid_t pid, const std::string& file) {
  for (int i = 0; i < 3000; ++i) {
    if (std::filesystem::exists(file)) return true;
    if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
    Pause(10);
  }
  return false;
}

std::string ReadFile(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sample machine's drives with S.M.A.R.T. (2 has none), each a quick-list task.
std::string MissingDrives(const std::string& entry) {
  std::string missing;
  for (const char* number : {"0", "1", "3", "4"}) {
    if (entry.find(std::string("\"-show") + number + "\"\n") == std::string::npos) {
      missing += std::string(" ") + number;
    }
  }
  return missing;
}

bool SettingsSaved() {
  TRegistry reg(HKEY_CURRENT_USER);
  return reg.OpenKeyReadOnly(GetProductRegPath()) && reg.ValueExists("VisibleDrives");
}

int Fail(const std::string& why, const test::RunningDesktopWorld& world) {
  std::cerr << "whole_system_screenshots: " << why << "\n" << ReadFile(world.ProgramLog());
  return 1;
}

int Run(const std::string& out) {
  test::RunningDesktopWorld world;
  if (!world.Started()) return Fail("kalvexsvc did not start", world);
  const std::string ready = world.Home() + "/ready";
  const pid_t pid = world.StartProgram(ready);
  Pause(1000);  // the splash stays at least 2 s
  if (!GrabScreen(out + "/whole_system_splash.png")) return Fail("no splash picture", world);
  if (!WaitForFile(pid, ready)) return Fail("the main window did not become ready", world);
  Pause(1500);
  if (!GrabScreen(out + "/whole_system_main_window.png")) return Fail("no main picture", world);
  const std::string entry = ReadFile(TJumpList::EntryFile());
  const std::string missing = MissingDrives(entry);
  kill(pid, SIGTERM);
  const int status = ExitStatus(pid);
  if (!missing.empty()) return Fail("drives missing from the quick list:" + missing, world);
  if (status != 0) return Fail("the program ended with " + std::to_string(status), world);
  if (!SettingsSaved()) return Fail("the desktop settings were not saved", world);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: " << argv[0] << " <output folder>\n";
    return 2;
  }
  QApplication app(argc, argv);
  return Run(argv[1]);
}
