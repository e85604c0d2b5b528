#include "forms/html_notify_form.h"

#include <QCoreApplication>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "desktop/termination_request.h"
#include "forms/browser_view.h"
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
  connect(ui_->btn_OK, &QPushButton::clicked, this, &TfrmHTMLNotify::btn_OKClick);
}

TfrmHTMLNotify::~TfrmHTMLNotify() = default;

// Made when a page is first shown: most starts show none, and the module is large.
void TfrmHTMLNotify::CreateView() {
  if (browser_ != nullptr || noBrowser_ != nullptr) return;
  // The view calls through this object, so a test may replace OpenExternal later.
  TBrowserViewHooks hooks;
  hooks.OpenExternal = [this](const QUrl& url) { OpenExternal(url); };
  hooks.LoadFinished = [this](bool ok) { wbNavigateComplete2(ok); };
  QString error;
  browser_ = CreateBrowserView(ui_->wb, hooks, error);
  auto* layout = new QVBoxLayout(ui_->wb);
  layout->setContentsMargins(0, 0, 0, 0);
  if (browser_ != nullptr) {
    layout->addWidget(browser_->Widget());
    return;
  }
  noBrowser_ = new QLabel(ui_->wb);
  noBrowser_->setObjectName("lbl_NoBrowser");
  noBrowser_->setAlignment(Qt::AlignCenter);
  noBrowser_->setWordWrap(true);
  noBrowser_->setTextInteractionFlags(Qt::TextBrowserInteraction);
  noBrowser_->setToolTip(error);
  connect(noBrowser_, &QLabel::linkActivated, this,
          [this](const QString& link) { OpenExternal(QUrl(link)); });
  layout->addWidget(noBrowser_);
}

void TfrmHTMLNotify::Navigate(const std::string& URL, const std::string& RegPath) {
  const std::optional<std::string> address = NotifyPageToShow(URL, RegPath, ThreadOnlineCheck());
  if (!address) return;
  const QUrl url(QString::fromStdString(*address));
  CreateView();
  if (browser_ != nullptr) {
    browser_->Load(url);
  } else {
    noBrowser_->setText(
        QCoreApplication::translate("NotifyForm",
                                    "The page cannot be shown here; open it in "
                                    "your browser:<br><a href=\"%1\">%2</a>")
            .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), url.toString().toHtmlEscaped()));
  }
  if (!TerminationRequested()) exec();  // the program is ending: show nothing more
}

void TfrmHTMLNotify::wbNavigateComplete2(bool) { setWindowTitle(browser_->Title()); }

void TfrmHTMLNotify::btn_OKClick() { done(QDialog::Accepted); }

void ShowHTMLNotify(const std::string& URL, const std::string& RegPath) {
  TfrmHTMLNotify form;
  form.Navigate(URL, RegPath);
}

}  // namespace kalvex
