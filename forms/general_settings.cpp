/*
 * The dialog copies a TGeneralSettingsFields value into its widgets and back out again.
 * ShowGeneralSettings loads the service's values, runs the dialog modally, checks that the two
 * passwords match and applies the fields. Any std::exception is shown as a settings error rather
 * than escaping to the caller.
 */
#include "forms/general_settings.h"

#include <exception>

#include "forms/settings_messages.h"
#include "forms/settings_widgets.h"
#include "ui_general_settings.h"

namespace kalvex {

TfrmGeneralSettings::TfrmGeneralSettings(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmGeneralSettings>()) {
  ui->setupUi(this);
  // The dialog is at least 384 by 373 pixels and never smaller than its layout's hint, and it is
  // fixed at that size.
  setFixedSize(sizeHint().expandedTo(QSize(384, 373)));
  connect(ui->Button2, &QPushButton::clicked, this, &QDialog::accept);
  connect(ui->Button1, &QPushButton::clicked, this, &QDialog::reject);
  // LanguageIndex in SetFields and Fields counts positions in the list added here.
  ui->cb_language->addItems(LanguageBoxItems());
  ui->PageControl1->setCurrentIndex(0);
}

TfrmGeneralSettings::~TfrmGeneralSettings() = default;

TGeneralSettingsFields TfrmGeneralSettings::Fields() const {
  TGeneralSettingsFields f;
  f.IntervalMinutes = ui->sp_interval->value();
  f.LanguageIndex = ui->cb_language->currentIndex();
  f.RemoteActive = ui->chk_remoteactive->isChecked();
  f.RemotePort = ui->sp_remoteport->value();
  f.Url = EditText(ui->ed_ip);
  f.Password = EditText(ui->ed_remotepsw);
  f.Password2 = EditText(ui->ed_remotepsw2);
  return f;
}

void TfrmGeneralSettings::SetFields(const TGeneralSettingsFields& f) {
  ui->sp_interval->setValue(f.IntervalMinutes);
  ui->cb_language->setCurrentIndex(f.LanguageIndex);
  ui->chk_remoteactive->setChecked(f.RemoteActive);
  ui->sp_remoteport->setValue(f.RemotePort);
  SetEditText(ui->ed_ip, f.Url);
  SetEditText(ui->ed_remotepsw, f.Password);
  SetEditText(ui->ed_remotepsw2, f.Password2);
}

void ShowGeneralSettings() {
  TfrmGeneralSettings dialog;
  try {
    dialog.SetFields(LoadGeneralSettings());
  } catch (const std::exception& e) {
    ReportSettingsError(&dialog, e);
    return;  // OK would write the blank fields over the service's settings
  }
  // Cancel, or closing the dialog, applies nothing and leaves the service's settings as they were.
  if (dialog.exec() != QDialog::Accepted) return;
  const TGeneralSettingsFields fields = dialog.Fields();
  // On a mismatch the user is only informed. Nothing is applied and the dialog does not reopen, so
  // the entries are lost.
  if (!GeneralPasswordsMatch(fields)) {
    ShowSettingsMessage(&dialog, TSettingsMessageIcon::Information, "",
                        GeneralPasswordMismatchText());
    return;
  }
  try {
    ApplyGeneralSettings(fields);
  } catch (const std::exception& e) {
    ReportSettingsError(&dialog, e);
  }
}

}  // namespace kalvex
