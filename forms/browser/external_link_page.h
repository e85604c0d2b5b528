#pragma once
// A browser page that keeps the notification window on its page: a clicked link,
// or a link that asks for a new window, is handed to the user's own browser.

#include <QWebEnginePage>
#include <functional>

namespace kalvex {

class ExternalLinkPage : public QWebEnginePage {
  Q_OBJECT

 public:
  ExternalLinkPage(std::function<void(const QUrl&)> openExternal, QObject* parent);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  std::function<void(const QUrl&)> openExternal_;
};

}  // namespace kalvex
