/*
 * Runs the program's update check and the helpers around it. RunUpdateStages first asks whether
 * the server is online. It then has the update window's web-update object look for a new version
 * and install it unless only checking. It shows the notification page only when no restart is
 * pending. RunStartupUpdateCheck first clears stale download folders and builds the addresses.
 */
#include "modules/update_check.h"

#include <unistd.h>

#include <cmath>

#include "desktop/maker_hosts.h"
#include "desktop/product_constants.h"
#include "desktop/program_paths.h"
#include "modules/file_version.h"
#include "modules/update_staging.h"
#include "platform/base/debug_output.h"
#include "platform/system/temp_dir.h"

namespace kalvex {

int RunUpdateStages(const TUpdateCheckParts& parts, const std::string& UpdateInfoURL,
                    const std::string& OnlineCheckURL, const std::string& RegPath,
                    const std::string& Lang, bool CheckOnly, bool& NeedRestart,
                    const std::string& AdURL) {
  TOnlineCheck& online = parts.Online != nullptr ? *parts.Online : ThreadOnlineCheck();
  NeedRestart = false;
  // Result codes: 0 when offline, with no window made; 1 when there is no new version; 2 when one
  // is found.
  if (!online.IsOnline(OnlineCheckURL, false)) return 0;
  std::unique_ptr<TUpdateWindow> window = parts.CreateWindow();
  if (chdir(ExePath().c_str()) != 0) OutputDebugString("Update: cannot enter " + ExePath());
  TWebUpdate& update = window->WebUpdate();
  update.LastURLEntry.Key = RegPath;
  update.LanguageID = Lang;
  update.TempDirectory = GetTempDir();
  update.URL = UpdateInfoURL;
  const int result = update.NewVersionAvailable(false) ? 2 : 1;
  if (!CheckOnly && result == 2) update.DoUpdate();
  // Read before the window is destroyed, since the answer comes from the window.
  NeedRestart = window->NeedRestart();
  window.reset();
  if (!NeedRestart && !CheckOnly) parts.ShowHTMLNotify(AdURL, RegPath);
  return result;
}

TUpdateAddresses StartupUpdateAddresses(const std::string& lang, const std::string& fileVersion) {
  const std::string base = UpdateServerBase();
  TUpdateAddresses addresses;
  addresses.UpdateInfo = base + "/updates/" + GetProductID() + "/" + GetProductVersion() + ".inf";
  addresses.OnlineCheck = base + "/onlinecheck.html";
  addresses.Advert = base + "/ad/ad.php?versionflag=" + fileVersion + "&lang=" + lang +
                     "&productad=" + GetProductID();
  return addresses;
}

void RunStartupUpdateCheck(const std::string& lang, const TUpdateCheckFunction& updateCheck) {
  RemoveStaleUpdateFolders(GetTempDir());  // left by a start that was killed while downloading
  bool restart = false;
  const TUpdateAddresses addresses = StartupUpdateAddresses(lang, ProgramFileVersion());
  updateCheck(addresses.UpdateInfo, addresses.OnlineCheck, GetProductRegPath(), lang, false,
              restart, addresses.Advert);
}

std::optional<int> UpdateProgressPercent(uint64_t Pos, uint64_t Size) {
  // A zero size gives no percentage; otherwise the result is rounded to the nearest, so 1 of 3
  // gives 33.
  if (Size == 0) return std::nullopt;
  return static_cast<int>(std::lround(static_cast<double>(Pos) / static_cast<double>(Size) * 100));
}

QPoint UpdateWindowPlacement(const QSize& screen, const QSize& window) {
  // Puts the window in the bottom right corner, 30 pixels above the bottom edge: a 400×300 window
  // on a 1920×1080 screen goes to (1520, 750).
  return QPoint(screen.width() - window.width(), screen.height() - window.height() - 30);
}

}  // namespace kalvex
