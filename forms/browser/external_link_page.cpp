#include "forms/browser/external_link_page.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWebEngineSettings>
#include <QWidget>

namespace kalvex {
namespace {

// A link followed later than this after the user's last input is the script's.
constexpr qint64 kUserInputMs = 1000;

// Stands in for a new browser window: its first navigation goes to the page's
// check, and the stand-in then deletes itself.
class NewWindowCatcher : public QWebEnginePage {
 public:
  NewWindowCatcher(std::function<void(const QUrl&)> open, QObject* parent)
      : QWebEnginePage(parent), open_(std::move(open)) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    if (open_) open_(url);
    open_ = nullptr;
    deleteLater();
    return false;
  }

 private:
  std::function<void(const QUrl&)> open_;
};

// What the page may load inside itself; anything else the engine would pass on to
// the desktop's handler for the scheme.
bool LoadsInPlace(const QUrl& url) {
  static const QStringList kSchemes = {"http", "https", "about", "data", "blob"};
  return kSchemes.contains(url.scheme().toLower());
}

bool IsUserInput(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
      return true;
    case QEvent::KeyPress: {
      const int key = static_cast<const QKeyEvent*>(event)->key();
      return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    }
    default:
      return false;
  }
}

}  // namespace

ExternalLinkPage::ExternalLinkPage(std::function<void(const QUrl&)> openExternal, QWidget* view)
    : QWebEnginePage(view), openExternal_(std::move(openExternal)), view_(view) {
  settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  qApp->installEventFilter(this);
}

bool ExternalLinkPage::OpensExternally(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == "http" || scheme == "https");
}

bool ExternalLinkPage::eventFilter(QObject* watched, QEvent* event) {
  // Every event of the program passes here, some to objects still being built:
  // look at the event first and never at an object's type through its vtable.
  if (!IsUserInput(event) || !event->spontaneous() || view_ == nullptr ||
      !watched->isWidgetType())
    return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (widget == view_ || view_->isAncestorOf(widget)) lastUserInput_.start();
  return false;
}

bool ExternalLinkPage::UserJustActed() const {
  return lastUserInput_.isValid() && lastUserInput_.elapsed() <= kUserInputMs;
}

void ExternalLinkPage::OpenIfAllowed(const QUrl& url) {
  if (openExternal_ && OpensExternally(url) && UserJustActed()) openExternal_(url);
}

bool ExternalLinkPage::acceptNavigationRequest(const QUrl& url, NavigationType type,
                                               bool isMainFrame) {
  if (type == NavigationTypeLinkClicked && isMainFrame) {
    OpenIfAllowed(url);
    return false;
  }
  return LoadsInPlace(url);
}

QWebEnginePage* ExternalLinkPage::createWindow(WebWindowType) {
  if (!UserJustActed()) return nullptr;
  return new NewWindowCatcher([this](const QUrl& url) { OpenIfAllowed(url); }, this);
}

}  // namespace kalvex
