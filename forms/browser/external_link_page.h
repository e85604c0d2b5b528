#pragma once
// A browser page that keeps the notification window on its page: a link the user
// clicks, or a window the user's click asks for, is handed to the user's own
// browser when it is an http or https address. The page's script opens nothing:
// no windows, no links it clicks itself, no other schemes.

#include <QElapsedTimer>
#include <QWebEnginePage>
#include <functional>

namespace kalvex {

class ExternalLinkPage : public QWebEnginePage {
  Q_OBJECT

 public:
  // `view`: the widget the user clicks in; its input counts as the user's.
  ExternalLinkPage(std::function<void(const QUrl&)> openExternal, QWidget* view);

  // Whether `url` may go to the user's browser.
  static bool OpensExternally(const QUrl& url);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool UserJustActed() const;
  void OpenIfAllowed(const QUrl& url);

  std::function<void(const QUrl&)> openExternal_;
  QWidget* view_;
  QElapsedTimer lastUserInput_;  // invalid until the user clicks or presses a key
};

}  // namespace kalvex
