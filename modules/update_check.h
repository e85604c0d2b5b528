#pragma once
// The desktop program's online update, without its window: the online gate, the
// update component's check and silent update, and the advert page afterwards.

#include <QPoint>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "modules/online_check.h"
#include "modules/web_update.h"

namespace kalvex {

// The progress window that hosts the update component (TfrmUpdate).
class TUpdateWindow {
 public:
  virtual ~TUpdateWindow() = default;
  virtual TWebUpdate& WebUpdate() = 0;
  // Whether the component asked for a restart of the program (GLOBAL_needrestart).
  virtual bool NeedRestart() const = 0;
};

struct TUpdateCheckParts {
  std::function<std::unique_ptr<TUpdateWindow>()> CreateWindow;
  std::function<void(const std::string& URL, const std::string& RegPath)> ShowHTMLNotify;
  TOnlineCheck* Online = nullptr;  // nullptr: the calling thread's own check
};

// 0 offline, 1 no newer version, 2 a newer version (downloaded and installed
// unless CheckOnly). Makes the program's folder the current directory. Offers the
// advert page unless CheckOnly, offline, or a restart is pending.
int RunUpdateStages(const TUpdateCheckParts& parts, const std::string& UpdateInfoURL,
                    const std::string& OnlineCheckURL, const std::string& RegPath,
                    const std::string& Lang, bool CheckOnly, bool& NeedRestart,
                    const std::string& AdURL);

struct TUpdateAddresses {
  std::string UpdateInfo;   // <update server>/updates/<product code>/<version tag>.inf
  std::string OnlineCheck;  // <update server>/onlinecheck.html
  std::string Advert;       // <update server>/ad/ad.php?versionflag=..&lang=..&productad=..
};
// The start-up check's three addresses; values go in unescaped.
TUpdateAddresses StartupUpdateAddresses(const std::string& lang, const std::string& fileVersion);

// UpdateCheck's shape: (UpdateInfoURL, OnlineCheckURL, RegPath, Lang, CheckOnly,
// NeedRestart, AdURL) -> 0, 1 or 2.
using TUpdateCheckFunction =
    std::function<int(const std::string&, const std::string&, const std::string&,
                      const std::string&, bool, bool&, const std::string&)>;
// The start-up check: removes the download folders a killed start left behind, then
// calls `updateCheck` once with the three addresses, the product key, `lang` (the
// stored user-interface language the start read) and CheckOnly false; its answers
// go unused.
void RunStartupUpdateCheck(const std::string& lang, const TUpdateCheckFunction& updateCheck);

// The progress bar's value for Pos of Size, rounded; nothing when Size is 0.
std::optional<int> UpdateProgressPercent(uint64_t Pos, uint64_t Size);
// The window's top-left corner at the bottom-right of the screen, 30 pixels up.
QPoint UpdateWindowPlacement(const QSize& screen, const QSize& window);

}  // namespace kalvex
