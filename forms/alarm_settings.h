#pragma once
// The alarm settings dialog: thresholds and the four alarms (message, e-mail,
// program, shutdown), read from and sent to the service.

#include <QDialog>
#include <memory>
#include <optional>

#include "desktop/alarm_settings_fields.h"
#include "platform/system/smtp_client.h"

namespace Ui {
class TfmSettings;
}

namespace kalvex {

class TfmSettings : public QDialog {
  Q_OBJECT

 public:
  // Fills the fields from the service (FormCreate); a failure to read them is
  // reported and leaves the fields filled so far.
  explicit TfmSettings(QWidget* parent = nullptr);
  ~TfmSettings() override;

  // Whether the service's thresholds and rules were read; without them OK and
  // Default are disabled.
  bool ServiceRead() const { return FServiceRead; }

  TAlarmSettingsFields Fields() const;
  void SetFields(const TAlarmSettingsFields& fields);
  // Sends the dialog's thresholds and four rules; reports a failure or refusal.
  void ApplyResult();
  // The client the Test button uses (tests put in one of their own).
  void SetSmtpClient(std::unique_ptr<SmtpClient> client);

  void Button2Click();
  void btn_defaultClick();
  void btn_defaulttextClick();
  void btn_defaultmailClick();
  void btn_testClick();

  // Ignored while a test mail is on its way, so the dialog cannot end under it.
  void reject() override;

 private:
  void BrowseFileName();
  void SetBusy(bool busy);
  void LoadFields();

  std::unique_ptr<Ui::TfmSettings> ui;
  TActionRules FActions;
  // Stored e-mail settings the dialog could not read; sent back as stored while
  // the e-mail fields are left as shown.
  std::optional<TUnreadMail> FUnreadMail;
  std::unique_ptr<SmtpClient> IdSMTP1;
  bool FBusy = false;
  bool FServiceRead = false;
};

// Shows the dialog modally and, when it ends with OK or Default, sends the result.
// When the service's values cannot be read, the error is shown and the dialog
// does not open.
void ShowAlarmSettings();

}  // namespace kalvex
