#pragma once
// The browser view of the notification window. Qt WebEngine is large: linked into
// the program it alone would add tens of megabytes to every start, though the page
// it shows seldom appears. So the view lives in a module of its own beside the
// program (forms/browser/), loaded the first time a window needs one, and so is
// the GL context it renders through.
//
// Chromium inside Qt WebEngine ends the whole process when its sandbox cannot
// start. So before the first view a helper beside the program, the browser check,
// tries whether the browser starts here at all.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <string>

class QWidget;

namespace kalvex {

// What the view tells the window it sits in.
struct TBrowserViewHooks {
  std::function<void(const QUrl&)> OpenExternal;  // a clicked link, or one for a new window
  std::function<void(bool ok)> LoadFinished;
};

class IBrowserView {
 public:
  virtual ~IBrowserView() = default;
  // The view's widget: a child of the parent it was made in, which deletes it.
  virtual QWidget* Widget() = 0;
  // Shows `content` of `mimeType` as the page at `baseUrl`, against which its links
  // and pictures resolve, without loading that address. At most 512 KiB: Chromium
  // takes the content as an address, which may not exceed 2 MiB encoded.
  virtual void SetContent(const QByteArray& content, const QString& mimeType,
                          const QUrl& baseUrl) = 0;
  virtual QUrl Url() const = 0;
  virtual QString Title() const = 0;
};

// The module's entry point: a new view inside `parent`.
using TCreateBrowserView = IBrowserView* (*)(QWidget* parent, const TBrowserViewHooks& hooks);
inline constexpr const char* kBrowserViewModule = "libkalvex_browser_view.so";
inline constexpr const char* kCreateBrowserViewSymbol = "KalvexCreateBrowserView";
// The helper that tries whether Qt WebEngine starts: exit code 0 when it showed a page.
inline constexpr const char* kBrowserCheckProgram = "kalvex_browser_check";

// Why CreateBrowserView made no view.
enum class TNoBrowserView { kNoModule, kCannotStart };

// Sets up this process for Qt WebEngine: as root, whose sandbox Chromium refuses
// (it ends the process), the sandbox is turned off as Qt documents for root
// (QTWEBENGINE_DISABLE_SANDBOX); for any other user it stays on.
void PrepareBrowserProcess();

// Whether the browser check in `folder` (by default the program's own) shows a
// page in this process's environment within its time limit; otherwise false with
// the reason in `error`. Gives up at once when the program is asked to end.
bool BrowserCanStart(QString& error, const std::string& folder = {});

// A view from the module in `folder` (by default the program's own), once the
// browser check said the browser starts here; null, with the reason in `error`
// and, when given, in `why`. A loaded module stays loaded.
IBrowserView* CreateBrowserView(QWidget* parent, const TBrowserViewHooks& hooks, QString& error,
                                const std::string& folder = {}, TNoBrowserView* why = nullptr);

}  // namespace kalvex
