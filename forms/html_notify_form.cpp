#include "forms/html_notify_form.h"

#include <QCoreApplication>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>
#include <cctype>
#include <cstring>

#include "desktop/termination_request.h"
#include "forms/browser_view.h"
#include "modules/html_notify_rule.h"
#include "platform/base/debug_output.h"
#include "platform/shell/shell_execute.h"
#include "ui_html_notify_form.h"

namespace kalvex {
namespace {

// The server's type for the page, as the browser takes it inside a data address:
// only the characters a type and its parameters need (no blank, no comma).
QString DataMimeType(const std::string& contentType) {
  QString type;
  for (const char c : contentType)
    if (std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/;=._+-", c) != nullptr)
      type += QLatin1Char(c);
  return type.isEmpty() ? QString("text/html") : type;
}

}  // namespace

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
// False when the browser cannot start here.
bool TfrmHTMLNotify::CreateView() {
  if (browser_ != nullptr || noBrowser_ != nullptr) return true;
  // The view calls through this object, so a test may replace OpenExternal later.
  TBrowserViewHooks hooks;
  hooks.OpenExternal = [this](const QUrl& url) { OpenExternal(url); };
  hooks.LoadFinished = [this](bool ok) { wbNavigateComplete2(ok); };
  QString error;
  TNoBrowserView why = TNoBrowserView::kNoModule;
  browser_ = CreateBrowserView(ui_->wb, hooks, error, BrowserFolder, &why);
  if (browser_ == nullptr && why == TNoBrowserView::kCannotStart) {
    OutputDebugString("Notification page: " + error.toStdString());
    return false;
  }
  auto* layout = new QVBoxLayout(ui_->wb);
  layout->setContentsMargins(0, 0, 0, 0);
  if (browser_ != nullptr) {
    layout->addWidget(browser_->Widget());
    return true;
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
  return true;
}

void TfrmHTMLNotify::Navigate(const std::string& URL, const std::string& RegPath) {
  const std::optional<TNotifyPage> page = NotifyPageToShow(URL, RegPath, ThreadOnlineCheck());
  if (!page || !CreateView() || TerminationRequested()) return;  // the page stays new
  RecordNotifyPageShown(RegPath, *page);
  const QUrl url(QString::fromStdString(page->address));
  if (browser_ != nullptr) {
    browser_->SetContent(QByteArray::fromStdString(page->content), DataMimeType(page->contentType),
                         url);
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
