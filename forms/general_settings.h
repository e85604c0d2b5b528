#pragma once
// The general settings dialog: polling interval, language and the Remote
// Monitor, read from and sent to the service.

#include <QDialog>
#include <memory>

#include "desktop/general_settings_fields.h"

namespace Ui {
class TfrmGeneralSettings;
}

namespace kalvex {

class TfrmGeneralSettings : public QDialog {
  Q_OBJECT

 public:
  // The language box holds the five languages; the other fields are empty.
  explicit TfrmGeneralSettings(QWidget* parent = nullptr);
  ~TfrmGeneralSettings() override;

  TGeneralSettingsFields Fields() const;
  void SetFields(const TGeneralSettingsFields& fields);

 private:
  std::unique_ptr<Ui::TfrmGeneralSettings> ui;
};

// Shows the dialog modally, filled from the service and the program's language,
// and applies it when it ends with OK and both passwords agree. When the values
// cannot be read, the error is shown and the dialog does not open.
void ShowGeneralSettings();

}  // namespace kalvex
