#pragma once
// The browser view of the notification window. Qt WebEngine is large: linked into
// the program it alone would add tens of megabytes to every start, though the page
// it shows seldom appears. So the view lives in a module of its own beside the
// program (forms/browser/), loaded the first time a window needs one, and so is
// the GL context it renders through.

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
  virtual void Load(const QUrl& url) = 0;
  virtual QUrl Url() const = 0;
  virtual QString Title() const = 0;
};

// The module's entry point: a new view inside `parent`.
using TCreateBrowserView = IBrowserView* (*)(QWidget* parent, const TBrowserViewHooks& hooks);
inline constexpr const char* kBrowserViewModule = "libkalvex_browser_view.so";
inline constexpr const char* kCreateBrowserViewSymbol = "KalvexCreateBrowserView";

// A view from the module in `folder` (by default the program's own); null, with the
// loader's reason in `error`, when the module cannot be loaded. A loaded module
// stays loaded.
IBrowserView* CreateBrowserView(QWidget* parent, const TBrowserViewHooks& hooks, QString& error,
                                const std::string& folder = {});

}  // namespace kalvex
