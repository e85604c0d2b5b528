/*
 * Builds the About box in code, at fixed pixel positions over a background picture. It holds white
 * labels for the version and community id, a read-only edit so the id can be copied, and two HTML
 * lines. CreateInfo fills the parts that change per call: the picture chosen by language, the
 * built version and the caller's HTML. ShowInfo runs the box modally and frees it when it closes.
 */
#include "forms/info_form.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

#include "forms/file_version.h"
#include "forms/html_label.h"
#include "forms/localized_picture.h"
#include "forms/pixel_font.h"
#include "forms/plain_label.h"
#include "forms/transparent_label_fixer.h"

namespace kalvex {
namespace {

// The macro only marks the text for the "About" context; the constructor translates it at run
// time.
const char* const kCreditLine =
    QT_TRANSLATE_NOOP("About",
                      "Built with <a href=\"https://www.qt.io/\">Qt</a>, "
                      "<a href=\"https://www.sqlite.org/\">SQLite</a>, "
                      "<a href=\"https://curl.se/\">libcurl</a> and "
                      "<a href=\"https://zlib.net/\">zlib</a>. Thank you to their authors.");

// Places a white 13-pixel Tahoma label at a fixed point, sized to its caption so the text is not
// clipped over the picture.
TLabel* WhiteLabel(QWidget* parent, const char* name, const QString& caption, QPoint at, bool bold) {
  auto* label = new TLabel(caption, parent);
  label->setObjectName(name);
  label->setFont(PixelFont("Tahoma", 13, bold));
  QPalette colors = label->palette();
  colors.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(colors);
  label->move(at);
  label->adjustSize();
  return label;
}

THTMLabel* WhiteHtmlLabel(QWidget* parent, const char* name, QRect area, int pixels) {
  auto* label = new THTMLabel(parent);
  label->setObjectName(name);
  label->setFont(PixelFont("Tahoma", pixels));
  // Both colours are white, so links look like the surrounding text on the picture.
  label->SetColors(Qt::white, Qt::white);
  label->setGeometry(area);
  return label;
}

}  // namespace

TfrmInfo::TfrmInfo() {
  setObjectName("frmInfo");
  setWindowTitle(QCoreApplication::translate("About", "Information"));
  setFont(PixelFont("Tahoma", 11));
  setFixedSize(464, 308);
  img_InfoBack = new QLabel(this);
  img_InfoBack->setObjectName("img_InfoBack");
  // The picture label covers the whole fixed-size window. It is created first, so the labels made
  // after it sit above it.
  img_InfoBack->setGeometry(0, 0, 464, 308);
  img_InfoBack->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label2 =
      WhiteLabel(this, "Label2", QCoreApplication::translate("About", "Version:"), {28, 126}, true);
  lbl_Version = WhiteLabel(this, "lbl_Version", QString(), {141, 126}, false);
  Label4 = WhiteLabel(this, "Label4", QCoreApplication::translate("About", "Community-ID:"),
                      {29, 153}, true);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(141, 148, 251, 21);
  Edit1->setReadOnly(true);
  lbl_HTML_ADD = WhiteHtmlLabel(this, "lbl_HTML_ADD", {29, 206, 436, 19}, 11);
  HTMLabel1 = WhiteHtmlLabel(this, "HTMLabel1", {28, 231, 405, 28}, 9);
  HTMLabel1->setWordWrap(true);
  HTMLabel1->SetHTML(QCoreApplication::translate("About", kCreditLine));
  // Runs after every label exists, so the transparency fix reaches each of them.
  FormCreate();
}

void TfrmInfo::FormCreate() { FixTransparentLabels(this, true, {}); }

std::unique_ptr<TfrmInfo> CreateInfo(const std::string& CommunityID, const std::string& HTMLText,
                                     const std::string& Lang) {
  auto form = std::make_unique<TfrmInfo>();
  // Without an id, both its caption and the edit are hidden; the edit's text is still set, to
  // empty.
  if (CommunityID.empty()) {
    form->Edit1->hide();
    form->Label4->hide();
  }
  form->Edit1->setText(QString::fromStdString(CommunityID));
  const QString picture = QString::fromStdString(LocalizedDataFile(Lang, "info.png"));
  // When the picture file is missing, the background label stays empty.
  if (QFile::exists(picture)) form->img_InfoBack->setPixmap(QPixmap(picture));
  // FileVersionText gives an empty text when the build set no version, so the label is then blank.
  form->lbl_Version->setText(QString::fromStdString(FileVersionText(BuiltFileVersion())));
  form->lbl_Version->adjustSize();
  form->lbl_HTML_ADD->SetHTML(QString::fromStdString(HTMLText));
  form->lbl_HTML_ADD->adjustSize();
  return form;
}

void ShowInfo(const std::string& CommunityID, const std::string& HTMLText, const std::string& Lang) {
  // The temporary unique_ptr lives until the end of this statement, so the form is deleted right
  // after exec returns.
  CreateInfo(CommunityID, HTMLText, Lang)->exec();
}

}  // namespace kalvex
