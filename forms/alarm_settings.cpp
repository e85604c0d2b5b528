/*
 * Runs the alarm settings dialog. Construction styles the pages, wires the buttons and loads the
 * service's thresholds, rules and mail settings into the widgets through SetFields. Fields gathers
 * the widgets back into one TAlarmSettingsFields, which the OK check, the test mail and
 * ApplyResult each read. FServiceRead records whether loading succeeded and gates the OK and
 * Default buttons, also while SetBusy blocks input during a test mail. ShowAlarmSettings opens the
 * dialog only after a successful load, and sends the fields after OK or Default.
 */
#include "forms/alarm_settings.h"

#include <QFileDialog>
#include <exception>

#include "desktop/alarm_test_mail.h"
#include "desktop/shell_helpers.h"
#include "forms/settings_messages.h"
#include "forms/settings_widgets.h"
#include "ui_alarm_settings.h"

// The pictures are linked into a static library; their table must be named once.
static void InitAlarmSettingsResources() { Q_INIT_RESOURCE(alarm_settings); }

namespace kalvex {
namespace {

// A bold caption over contents in the dialog's own font.
void SetBoldCaption(QGroupBox* group) {
  QFont plain = group->font();
  plain.setBold(false);  // stated, so the contents do not inherit the caption's weight
  QFont bold = plain;
  bold.setBold(true);
  group->setFont(bold);
  // Every descendant widget gets the plain font explicitly after the group's font turned bold.
  for (QWidget* child : group->findChildren<QWidget*>()) child->setFont(plain);
}

// The e-mail page's texts are dark grey.
void SetDarkGreyTexts(QWidget* page) {
  QPalette palette = page->palette();
  const QColor grey(51, 51, 51);
  // Covers labels, edit texts and button captions alike.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(role, grey);
  }
  page->setPalette(palette);
}

void SetChoice(QCheckBox* warning, QCheckBox* critical, const TAlarmChoice& choice) {
  warning->setChecked(choice.Warning);
  critical->setChecked(choice.Critical);
}

TAlarmChoice Choice(const QCheckBox* warning, const QCheckBox* critical) {
  return {warning->isChecked(), critical->isChecked()};
}

}  // namespace

TfmSettings::TfmSettings(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfmSettings>()), IdSMTP1(CreateSocketSmtpClient()) {
  // Registers the linked resource table before setupUi loads its pictures.
  InitAlarmSettingsResources();
  ui->setupUi(this);
  for (QGroupBox* group : {ui->GroupBox1, ui->GroupBox2, ui->GroupBox3}) SetBoldCaption(group);
  SetDarkGreyTexts(ui->TabSheet3);
  // Fixed at the layout's preferred size, grown to at least 516 × 460.
  setFixedSize(sizeHint().expandedTo(QSize(516, 460)));
  connect(ui->Button2, &QPushButton::clicked, this, &TfmSettings::Button2Click);
  // Cancel goes through the reject override, so it is ignored while busy.
  connect(ui->Button1, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->btn_default, &QPushButton::clicked, this, &TfmSettings::btn_defaultClick);
  connect(ui->btn_defaulttext, &QPushButton::clicked, this, &TfmSettings::btn_defaulttextClick);
  connect(ui->btn_defaultmail, &QPushButton::clicked, this, &TfmSettings::btn_defaultmailClick);
  connect(ui->btn_test, &QPushButton::clicked, this, &TfmSettings::btn_testClick);
  connect(ui->btn_filename, &QToolButton::clicked, this, &TfmSettings::BrowseFileName);

  // The dialog always opens on the first page.
  ui->PageControl1->setCurrentIndex(0);
  LoadFields();
}

void TfmSettings::LoadFields() {
  // Starts from the initial values, so a failed read leaves these in the widgets.
  TAlarmSettingsFields fields = InitialAlarmSettings();
  try {
    ReadAlarmService(FActions, fields);
    FServiceRead = true;
  } catch (const std::exception& e) {
    ReportSettingsError(this, e, AlarmSettingsRefusalText);
  }
  // Rules are read only after the service answered. If they cannot be read, the unread-mail
  // message is shown and the widgets are still filled.
  if (FServiceRead && !ReadAlarmRules(FActions, fields)) {
    ShowSettingsMessage(this, TSettingsMessageIcon::Error, "", UnreadMailSettingsText());
  }
  SetFields(fields);
  // Without the service's values, OK and Default would overwrite them with blanks.
  for (QPushButton* button : {ui->Button2, ui->btn_default}) button->setEnabled(FServiceRead);
}

TfmSettings::~TfmSettings() = default;

TAlarmSettingsFields TfmSettings::Fields() const {
  TAlarmSettingsFields f;
  f.Thresholds = {ui->sp_health_warning->value(), ui->sp_health_critical->value(),
                  ui->sp_perf_warning->value(),   ui->sp_perf_critical->value(),
                  ui->sp_temp_warning->value(),   ui->sp_temp_critical->value()};
  f.Message = Choice(ui->chk_message_warning, ui->chk_message_critical);
  f.EMail = Choice(ui->chk_email_warning, ui->chk_email_critical);
  f.App = Choice(ui->chk_app_warning, ui->chk_app_critical);
  f.Shutdown = Choice(ui->chk_shutdown_warning, ui->chk_shutdown_critical);
  f.MessageText = MemoText(ui->mem_text);
  f.Mail.Server = EditText(ui->ed_server);
  f.Mail.Port = ui->sp_port->value();
  f.Mail.Auth = ui->chk_auth->isChecked();
  f.Mail.User = EditText(ui->ed_user);
  f.Mail.Psw = EditText(ui->ed_psw);
  f.Mail.Sender = EditText(ui->ed_sender);
  f.Mail.To = EditText(ui->ed_receipients);
  f.Mail.Subject = EditText(ui->ed_subject);
  f.Mail.Text = MemoText(ui->memo_text);
  f.FileName = EditText(ui->ed_filename);
  // Passes on whatever SetFields last stored.
  f.UnreadMail = FUnreadMail;
  return f;
}

void TfmSettings::SetFields(const TAlarmSettingsFields& f) {
  ui->sp_health_warning->setValue(f.Thresholds[tf_health_warning]);
  ui->sp_health_critical->setValue(f.Thresholds[tf_health_critical]);
  ui->sp_perf_warning->setValue(f.Thresholds[tf_perf_warning]);
  ui->sp_perf_critical->setValue(f.Thresholds[tf_perf_critical]);
  ui->sp_temp_warning->setValue(f.Thresholds[tf_temp_warning]);
  ui->sp_temp_critical->setValue(f.Thresholds[tf_temp_critical]);
  SetChoice(ui->chk_message_warning, ui->chk_message_critical, f.Message);
  SetChoice(ui->chk_email_warning, ui->chk_email_critical, f.EMail);
  SetChoice(ui->chk_app_warning, ui->chk_app_critical, f.App);
  SetChoice(ui->chk_shutdown_warning, ui->chk_shutdown_critical, f.Shutdown);
  SetMemoText(ui->mem_text, f.MessageText);
  SetEditText(ui->ed_server, f.Mail.Server);
  ui->sp_port->setValue(f.Mail.Port);
  ui->chk_auth->setChecked(f.Mail.Auth);
  SetEditText(ui->ed_user, f.Mail.User);
  SetEditText(ui->ed_psw, f.Mail.Psw);
  SetEditText(ui->ed_sender, f.Mail.Sender);
  SetEditText(ui->ed_receipients, f.Mail.To);
  SetEditText(ui->ed_subject, f.Mail.Subject);
  SetMemoText(ui->memo_text, f.Mail.Text);
  SetEditText(ui->ed_filename, f.FileName);
  FUnreadMail = f.UnreadMail;
}

void TfmSettings::ApplyResult() {
  try {
    // ShowAlarmSettings calls this after exec returns, so the widgets still hold the accepted
    // values.
    ApplyAlarmSettings(Fields(), FActions);
  } catch (const std::exception& e) {
    ReportSettingsError(this, e);
  }
}

void TfmSettings::SetSmtpClient(std::unique_ptr<SmtpClient> client) { IdSMTP1 = std::move(client); }

void TfmSettings::Button2Click() {
  // One check decides both the message and whether to close, so a warning may appear and the
  // dialog still close.
  const TAlarmOkCheck check = CheckAlarmSettings(Fields(), AlarmProgramExists);
  if (!check.Message.empty()) {
    ShowSettingsMessage(this, TSettingsMessageIcon::Warning, tr("Warning").toStdString(),
                        check.Message);
  }
  if (check.Close) accept();
}

void TfmSettings::btn_defaultClick() {
  // Closing with Accepted makes ShowAlarmSettings send these defaults through ApplyResult.
  SetFields(DefaultAlarmSettings());
  accept();
}

// Only the widget changes; nothing is sent until the dialog is accepted.
void TfmSettings::btn_defaulttextClick() { SetMemoText(ui->mem_text, DefaultAlarmText()); }

void TfmSettings::btn_defaultmailClick() {
  SetMemoText(ui->memo_text, DefaultAlarmText());
  SetEditText(ui->ed_subject, DefaultMailSubject());
}

void TfmSettings::btn_testClick() {
  // Uses the mail fields as currently typed, not the stored ones.
  const TEmailSettings mail = Fields().Mail;
  TTestMailResult result = CheckTestMailAddresses(mail);
  // Only tm_sent from the address check leads to a send; any other result goes straight to the
  // report.
  if (result == TTestMailResult::tm_sent) {
    // The exchange blocks for up to its time-outs; the window keeps painting meanwhile.
    SetBusy(true);
    result = SendTestMailWhileResponsive(*IdSMTP1, mail);
    SetBusy(false);
  }
  const TTestMailReport report = TestMailReport(result, mail.To);
  ShowSettingsMessage(this, report.Icon, report.Caption, report.Text);
}

void TfmSettings::BrowseFileName() {
  const QString name = QFileDialog::getOpenFileName(
      this, ui->Label11->text(), QString::fromStdString(EditText(ui->ed_filename)));
  // An empty name means the file dialog was cancelled, and the field stays as it was.
  if (name.isEmpty()) return;
  // ProgramCommandLine builds the field's text from the chosen path.
  ui->ed_filename->setText(QString::fromStdString(ProgramCommandLine(name.toStdString())));
}

// While a test mail is on its way the dialog shows but takes no input.
void TfmSettings::SetBusy(bool busy) {
  FBusy = busy;
  ui->PageControl1->setEnabled(!busy);
  // OK and Default come back only when the service was read, as LoadFields left them.
  for (QPushButton* button : {ui->btn_default, ui->Button2}) button->setEnabled(!busy && FServiceRead);
  ui->Button1->setEnabled(!busy);
  if (busy) {
    setCursor(Qt::WaitCursor);
  } else {
    unsetCursor();
  }
}

void TfmSettings::reject() {
  // Escape, the title-bar close and Cancel all arrive here.
  if (!FBusy) QDialog::reject();
}

void ShowAlarmSettings() {
  TfmSettings dialog;
  // Construction already reported the read failure, so the dialog is dropped unshown.
  if (!dialog.ServiceRead()) return;
  // Cancel or a close leaves the service untouched.
  if (dialog.exec() == QDialog::Accepted) dialog.ApplyResult();
}

}  // namespace kalvex
