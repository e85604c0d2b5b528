#include "forms/browser/external_link_page.h"

namespace kalvex {
namespace {

// Stands in for a new browser window: its first navigation goes to the user's
// browser, and the page then deletes itself.
class NewWindowCatcher : public QWebEnginePage {
 public:
  NewWindowCatcher(std::function<void(const QUrl&)> openExternal, QObject* parent)
      : QWebEnginePage(parent), openExternal_(std::move(openExternal)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    if (openExternal_) openExternal_(url);
    deleteLater();
    return false;
  }

 private:
  std::function<void(const QUrl&)> openExternal_;
};

}  // namespace

ExternalLinkPage::ExternalLinkPage(std::function<void(const QUrl&)> openExternal, QObject* parent)
    : QWebEnginePage(parent), openExternal_(std::move(openExternal)) {}

bool ExternalLinkPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                               bool isMainFrame) {
  if (type != NavigationTypeLinkClicked || !isMainFrame) return true;
  if (openExternal_) openExternal_(url);
  return false;
}

QWebEnginePage* ExternalLinkPage::createWindow(WebWindowType) {
  return new NewWindowCatcher(openExternal_, this);
}

}  // namespace kalvex
