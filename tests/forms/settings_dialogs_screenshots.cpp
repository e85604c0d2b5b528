// Screenshots of the alarm settings and general settings dialogs, every page,
// filled from a scripted service as a user with alarms set up would see them, in
// English and (files ending in _de) German.
// Usage: forms_settings_dialogs_screenshots <output folder>

#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QThread>
#include <cstdio>
#include <string>

#include "desktop/global_config_main.h"
#include "desktop/program_paths.h"
#include "forms/alarm_settings.h"
#include "forms/general_settings.h"
#include "screenshot_language.h"
#include "tests/desktop/fake_kalvex_svc.h"

namespace {

using namespace kalvex;

// Shows the dialog, then paints and saves each of its pages.
void SavePages(QDialog& dialog, const QString& folder, const QString& name) {
  dialog.show();
  auto* pages = dialog.findChild<QTabWidget*>("PageControl1");
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    for (int n = 0; n < 10; ++n) {
      QApplication::processEvents();
      QThread::msleep(20);
    }
    const QString file = QString("%1/%2_%3.png").arg(folder, name).arg(i + 1);
    if (!dialog.grab().save(file)) std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
  }
  dialog.hide();
}

std::string SampleRules() {
  TAlarmSettingsFields fields = DefaultAlarmSettings();
  fields.EMail = {false, true};
  fields.Mail.Server = "mail.example.org";
  fields.Mail.Port = 587;
  fields.Mail.Auth = true;
  fields.Mail.User = "alarms";
  fields.Mail.Psw = "secret";
  fields.Mail.Sender = "kalvex@example.org";
  fields.Mail.To = "admin@example.org";
  fields.App = {false, true};
  fields.FileName = "/usr/local/bin/backup-now";
  TActionRules rules;
  BuildAlarmRules(fields, rules);
  return rules.SaveToXMLString();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  char scratch[] = "/tmp/kalvex-settings-shots-XXXXXX";
  if (mkdtemp(scratch) == nullptr) return 1;
  setenv("KALVEX_USER_REGISTRY", (std::string(scratch) + "/user").c_str(), 1);
  setenv("KALVEX_SYSTEM_REGISTRY", (std::string(scratch) + "/system").c_str(), 1);
  QApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[1]);

  test::FakeService service;
  service.rules = SampleRules();
  service.thresholds[0][0] = 70;
  service.thresholds[0][1] = 40;
  service.webActive = true;
  service.webPasswordSet = true;
  test::ScopedFakeService fake(service);
  CreateGlobalConfig();

  // The translations as laid out beside the built program.
  SetProgramFileNameForTesting(QDir(QCoreApplication::applicationDirPath() + "/../../forms")
                                   .absoluteFilePath("TELMORA_KALVEX")
                                   .toStdString());
  for (const char* lang : {"EN", "DE"}) {
    test::UseLanguage(lang);
    const QString suffix = QString(lang) == "EN" ? "" : "_de";
    TfmSettings alarms;
    SavePages(alarms, folder, "alarm_settings" + suffix);
    TfrmGeneralSettings general;
    general.SetFields(LoadGeneralSettings());
    SavePages(general, folder, "general_settings" + suffix);
  }
  ReleaseGlobalConfig();
  return system(("rm -rf " + std::string(scratch)).c_str()) == 0 ? 0 : 1;
}
