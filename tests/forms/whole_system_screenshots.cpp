// The whole system as a user meets it, under a real display: kalvexsvc on the
// sample machine, the maker's servers on loopback, TELMORA_KALVEX started with a
// scratch home. Grabs the screen during the splash and once the main window is
// ready and checks the drives of the sample machine reached the launcher's quick
// list; then, with the pointer and keyboard (xdotool), presses Refresh and checks
// the list was rebuilt, changes the health warning threshold in the alarm settings
// and checks the service has it, chooses German in the general settings; ends the
// program and checks its settings were saved; starts it again and checks the main
// window's texts are German. Exits non-zero, saying why, on any failure.

#include <signal.h>
#include <stdio.h>

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "client/kalvex_svc_intf.h"
#include "desktop/jump_list.h"
#include "desktop/product_constants.h"
#include "platform/registry/registry.h"
#include "tests/desktop/desktop_test_support.h"
#include "tests/desktop/running_desktop_program.h"
#include "tests/forms/screen_program.h"

namespace {

using namespace kalvex;
using test::Pause;
using test::WaitForFile;

bool GrabScreen(const std::string& file) {
  return QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(file));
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

// Runs xdotool with `args` (at most 10 s); its output, empty when it fails.
std::string Xdotool(const std::string& args) {
  std::string out;
  FILE* pipe = popen(("timeout 10 xdotool " + args + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[256];
  while (fgets(chunk, sizeof chunk, pipe) != nullptr) out += chunk;
  if (pclose(pipe) != 0) out.clear();
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The first visible window of the process whose title matches `title` (a regular
// expression), once it is shown; empty when none is within 10 s.
std::string WindowOf(pid_t pid, const std::string& title) {
  std::string windows = Xdotool("search --all --sync --onlyvisible --pid " + std::to_string(pid) +
                                " --name '" + title + "'");
  return windows.substr(0, windows.find('\n'));
}

// Where the controls are in the windows' own coordinates, as the pictures show them.
struct TSpot {
  int x, y;
};
constexpr TSpot kRefreshButton{42, 125};
constexpr TSpot kAlarmSettingsButton{298, 125};
constexpr TSpot kHealthWarningField{185, 126};  // in the alarm settings dialog
constexpr TSpot kOkButton{381, 441};
constexpr TSpot kGeneralSettingsButton{417, 125};
constexpr TSpot kLanguageBox{147, 160};      // in the general settings dialog
constexpr TSpot kGeneralOkButton{249, 352};  // in the general settings dialog

void Click(const std::string& window, TSpot spot) {
  Xdotool("mousemove --window " + window + " " + std::to_string(spot.x) + " " +
          std::to_string(spot.y) + " click 1");
  Pause(300);
}

// The health warning threshold the service holds; -1 when it cannot be read.
int32_t ServiceHealthWarning() {
  std::unique_ptr<IKalvexSvc> svc;
  int32_t value = -1;
  if (CreateKalvexSvc(svc) != S_OK || svc->GetThreshold(0, 0, value) != S_OK) return -1;
  return value;
}

// Chooses German in the general settings dialog; false when the dialog did not open.
bool ChooseGerman(pid_t pid, const std::string& main) {
  Click(main, kGeneralSettingsButton);
  const std::string dialog = WindowOf(pid, "^General Settings$");
  if (dialog.empty()) return false;
  Xdotool("windowfocus --sync " + dialog);
  Click(dialog, kLanguageBox);  // opens the list on English
  Xdotool("key Down Return");
  Pause(300);
  Click(dialog, kGeneralOkButton);
  Pause(500);
  return true;
}

bool SettingsSaved() {
  TRegistry reg(HKEY_CURRENT_USER);
  return reg.OpenKeyReadOnly(GetProductRegPath()) && reg.ValueExists("VisibleDrives");
}

int Fail(const std::string& why, const test::RunningDesktopWorld& world) {
  std::cerr << "whole_system_screenshots: " << why << "\n"
            << test::ReadTextFile(world.ProgramLog());
  return 1;
}

// The program started again after German was chosen: its windows speak German, as
// the drive list's quick-list tasks show.
int RunInGerman(const test::RunningDesktopWorld& world, const std::string& out) {
  std::filesystem::remove(TJumpList::EntryFile());
  const std::string ready = world.Home() + "/ready_de";
  const pid_t pid = world.StartProgram(ready);
  if (!WaitForFile(pid, ready)) return Fail("the German main window did not become ready", world);
  Pause(1500);
  if (!GrabScreen(out + "/whole_system_main_window_de.png"))
    return Fail("no German picture", world);
  const std::string entry = test::ReadTextFile(TJumpList::EntryFile());
  kill(pid, SIGTERM);
  ExitStatus(pid);
  if (entry.find("Name=Status von") == std::string::npos || !MissingDrives(entry).empty()) {
    return Fail("the main window's texts did not turn German:\n" + entry, world);
  }
  return 0;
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
  std::string missing = MissingDrives(test::ReadTextFile(TJumpList::EntryFile()));
  if (!missing.empty()) return Fail("drives missing from the quick list:" + missing, world);

  const std::string main = WindowOf(pid, "TELMORA KALVEX");
  if (main.empty()) return Fail("no main window to press Refresh in", world);
  // Every rebuild of the drive list writes the quick list afresh.
  std::filesystem::remove(TJumpList::EntryFile());
  Click(main, kRefreshButton);
  if (!WaitForFile(pid, TJumpList::EntryFile()))
    return Fail("Refresh rebuilt no drive list", world);
  missing = MissingDrives(test::ReadTextFile(TJumpList::EntryFile()));
  if (!missing.empty()) return Fail("drives missing after Refresh:" + missing, world);
  Pause(500);
  if (!GrabScreen(out + "/whole_system_refreshed.png")) return Fail("no Refresh picture", world);

  const int32_t before = ServiceHealthWarning();
  const int32_t wanted = before == 75 ? 76 : 75;
  Click(main, kAlarmSettingsButton);
  const std::string dialog = WindowOf(pid, "^Settings$");
  if (dialog.empty()) return Fail("the alarm settings did not open", world);
  // Without a window manager nothing gives the dialog the keyboard but this.
  Xdotool("windowfocus --sync " + dialog);
  Click(dialog, kHealthWarningField);
  Xdotool("key ctrl+a");
  Xdotool("type " + std::to_string(wanted));
  Pause(300);
  if (!GrabScreen(out + "/whole_system_alarm_settings.png"))
    return Fail("no settings picture", world);
  Click(dialog, kOkButton);
  Pause(500);
  const int32_t after = ServiceHealthWarning();
  if (after != wanted) {
    return Fail("the service holds health warning " + std::to_string(after) + ", not " +
                    std::to_string(wanted),
                world);
  }
  if (!GrabScreen(out + "/whole_system_after_settings.png")) return Fail("no last picture", world);
  if (!ChooseGerman(pid, main)) return Fail("the general settings did not open", world);
  kill(pid, SIGTERM);
  const int status = ExitStatus(pid);
  if (status != 0) return Fail("the program ended with " + std::to_string(status), world);
  if (!SettingsSaved()) return Fail("the desktop settings were not saved", world);
  return RunInGerman(world, out);
}

}  // namespace

int main(int argc, char** argv) { return kalvex::test::ScreenProgramMain(argc, argv, Run); }
