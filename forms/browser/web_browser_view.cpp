// The browser view the notification window loads: Qt WebEngine's view with a page
// that hands clicked links to the user's own browser.

#include <QWebEngineView>

#include "forms/browser/external_link_page.h"
#include "forms/browser_view.h"

namespace kalvex {
namespace {

class TWebBrowserView : public QWebEngineView, public IBrowserView {
 public:
  TWebBrowserView(QWidget* parent, const TBrowserViewHooks& hooks) : QWebEngineView(parent) {
    setPage(new ExternalLinkPage(hooks.OpenExternal, this));
    if (hooks.LoadFinished) connect(this, &QWebEngineView::loadFinished, this, hooks.LoadFinished);
  }

  QWidget* Widget() override { return this; }
  void SetContent(const QByteArray& content, const QString& mimeType,
                  const QUrl& baseUrl) override {
    setContent(content, mimeType, baseUrl);
  }
  QUrl Url() const override { return url(); }
  QString Title() const override { return page()->title(); }
};

}  // namespace
}  // namespace kalvex

extern "C" __attribute__((visibility("default"))) kalvex::IBrowserView* KalvexCreateBrowserView(
    QWidget* parent, const kalvex::TBrowserViewHooks& hooks) {
  return new kalvex::TWebBrowserView(parent, hooks);
}
