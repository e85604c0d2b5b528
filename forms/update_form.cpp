/*
 * Hosts the update component in a small dialog. The constructor routes the component's progress,
 * before-download, restart and cannot-install callbacks to the dialog's members. UpdateCheck hands
 * RunUpdateStages a factory for this dialog together with ShowHTMLNotify, and those stages drive
 * the check. The dialog becomes visible from the before-download callback and is placed when
 * shown. Its restart flag is what NeedRestart reports back.
 */
#include "forms/update_form.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>

#include "desktop/product_constants.h"
#include "forms/html_notify_form.h"
#include "ui_update_form.h"

namespace kalvex {

TfrmUpdate::TfrmUpdate(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::TfrmUpdate>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  // 200 of 255 gives an opacity of about 0.78.
  setWindowOpacity(200.0 / 255.0);
  // The callbacks capture this. The dialog owns webUpdate, so the dialog exists whenever one of
  // them is called.
  webUpdate.OnFileProgress = [this](const std::string& name, uint64_t pos, uint64_t size) {
    webUpdateFileProgress(name, pos, size);
  };
  webUpdate.OnBeforeFileDownload = [this](int idx, const std::string& description,
                                          std::string& url) {
    webUpdateBeforeFileDownload(idx, description, url);
  };
  webUpdate.OnAppRestart = [this](bool& allow) { webUpdateAppRestart(allow); };
  webUpdate.OnCannotInstall = [](const std::string& why) {
    QMessageBox::warning(nullptr, QString::fromStdString(GetProductTitle()),
                         QString::fromStdString(why));
  };
}

TfrmUpdate::~TfrmUpdate() = default;

void TfrmUpdate::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen != nullptr)
    move(UpdateWindowPlacement(screen->geometry().size(), frameGeometry().size()));
}

void TfrmUpdate::reject() {}

// processEvents lets the bar repaint during a download that holds up the event loop. When
// UpdateProgressPercent yields no value, the bar keeps its last value.
void TfrmUpdate::webUpdateFileProgress(const std::string&, uint64_t Pos, uint64_t Size) {
  if (const std::optional<int> percent = UpdateProgressPercent(Pos, Size))
    ui_->pb_Status->setValue(*percent);
  QApplication::processEvents();
}

void TfrmUpdate::webUpdateBeforeFileDownload(int, const std::string&, std::string&) {
  setVisible(true);
  QApplication::processEvents();
}

void TfrmUpdate::webUpdateAppRestart(bool& Allow) {
  // Always permits the restart and records it, so NeedRestart() reports true afterwards.
  Allow = true;
  GLOBAL_needrestart = true;
}

int UpdateCheck(const std::string& UpdateInfoURL, const std::string& OnlineCheckURL,
                const std::string& RegPath, const std::string& Lang, bool CheckOnly,
                bool& NeedRestart, const std::string& AdURL) {
  TUpdateCheckParts parts;
  // A new dialog for each check, created by the stages when they ask for it.
  parts.CreateWindow = [] { return std::make_unique<TfrmUpdate>(); };
  parts.ShowHTMLNotify = ShowHTMLNotify;
  return RunUpdateStages(parts, UpdateInfoURL, OnlineCheckURL, RegPath, Lang, CheckOnly,
                         NeedRestart, AdURL);
}

void RunUpdateCheck(const std::string& lang) { RunStartupUpdateCheck(lang, UpdateCheck); }

}  // namespace kalvex
