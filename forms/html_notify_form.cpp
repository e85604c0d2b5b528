#include "forms/html_notify_form.h"

#include <QUrl>
#include <QWebEngineView>

#include "forms/html_notify_page.h"
#include "modules/html_notify_rule.h"
#include "platform/shell/shell_execute.h"
#include "ui_html_notify_form.h"

namespace kalvex {

TfrmHTMLNotify::TfrmHTMLNotify(QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TfrmHTMLNotify>()) {
  ui_->setupUi(this);
  setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) &
                 ~Qt::WindowContextHelpButtonHint);
  OpenExternal = [](const QUrl& url) { ShellOpen(url.toString().toStdString()); };
  // The page calls through this object, so a test may replace OpenExternal later.
  ui_->wb->setPage(new ExternalLinkPage([this](const QUrl& url) { OpenExternal(url); }, ui_->wb));
  connect(ui_->wb, &QWebEngineView::loadFinished, this, &TfrmHTMLNotify::wbNavigateComplete2);
  connect(ui_->btn_OK, &QPushButton::clicked, this, &TfrmHTMLNotify::btn_OKClick);
}

TfrmHTMLNotify::~TfrmHTMLNotify() = default;

void TfrmHTMLNotify::Navigate(const std::string& URL, const std::string& RegPath) {
  const std::optional<std::string> address = NotifyPageToShow(URL, RegPath, ThreadOnlineCheck());
  if (!address) return;
  ui_->wb->load(QUrl(QString::fromStdString(*address)));
  exec();
}

void TfrmHTMLNotify::wbNavigateComplete2(bool) { setWindowTitle(ui_->wb->page()->title()); }

void TfrmHTMLNotify::btn_OKClick() { done(QDialog::Accepted); }

void ShowHTMLNotify(const std::string& URL, const std::string& RegPath) {
  TfrmHTMLNotify form;
  form.Navigate(URL, RegPath);
}

}  // namespace kalvex
