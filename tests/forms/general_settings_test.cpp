// The general settings dialog against the built kalvexsvc on the sample machine,
// driven offscreen: interval, language, Remote Monitor switch, port and password
// reach the service and read back; Cancel and differing passwords send nothing.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "desktop/general_settings_fields.h"
#include "desktop/settings_refusal.h"
#include "desktop/program_language.h"
#include "forms/general_settings.h"
#include "platform/registry/registry.h"
#include "platform/text/password_digest.h"
#include "service/service_config.h"
#include "settings_dialog_support.h"
#include "unread_settings.h"

namespace kalvex {
namespace {

using test::Child;
using test::Click;

// The values the dialog takes, one per field. The interval is in minutes (the service later holds
// 7 as 420000 ms), the language is a combo box index, and the password is given twice, as the
// dialog asks for it.
struct Typed {
  int interval;
  int language;
  bool active;
  int port;
  QString password, password2;
};

// All six fields are set before any button is pressed, so the end button sees one complete set of
// values.
void Type(TfrmGeneralSettings& d, const Typed& t) {
  Child<QSpinBox>(d, "sp_interval")->setValue(t.interval);
  Child<QComboBox>(d, "cb_language")->setCurrentIndex(t.language);
  Child<QCheckBox>(d, "chk_remoteactive")->setChecked(t.active);
  Child<QSpinBox>(d, "sp_remoteport")->setValue(t.port);
  Child<QLineEdit>(d, "ed_remotepsw")->setText(t.password);
  Child<QLineEdit>(d, "ed_remotepsw2")->setText(t.password2);
}

// Opens the dialog modally through ShowGeneralSettings, fills it and ends it with `button`. In
// these tests "Button2" sends the values and "Button1" cancels.
void ShowTypeAndEnd(const Typed& t, const char* button) {
  test::DriveModal<TfrmGeneralSettings>(ShowGeneralSettings, [&](TfrmGeneralSettings& d) {
    Type(d, t);
    Click(d, button);
  });
}

class GeneralSettingsDialog : public test::SettingsDialogTest {
 protected:
  // What the service and the registry hold after a dialog. `language` joins every value under
  // kLocalesKey, so a single stored "DE" reads back as "DE". `digest` stays empty when
  // WebInterfacePW is absent.
  struct Stored {
    int32_t interval = 0;
    bool active = false, passwordSet = false;
    int32_t port = 0;
    std::string language, digest;
  };
  // The checks use EXPECT rather than ASSERT, so a failing read still returns `s` with its zero,
  // false or empty defaults and the caller's comparisons run on.
  Stored InService() {
    Stored s;
    EXPECT_EQ(Service()->GetUpdateInterval(s.interval), S_OK);
    EXPECT_EQ(Service()->GetWebInterfaceStatus(s.active, s.port, s.passwordSet), S_OK);
    TRegistry reg(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(kLocalesKey, false)) {
      for (const std::string& name : reg.GetValueNames()) s.language += reg.ReadString(name);
    }
    TRegistry config(HKEY_LOCAL_MACHINE);
    if (config.OpenKey(kServiceConfigKey, false) && config.ValueExists("WebInterfacePW")) {
      s.digest = config.ReadString("WebInterfacePW");
    }
    return s;
  }
};

TEST_F(GeneralSettingsDialog, EveryFieldReachesTheServiceAndReadsBack) {
  const QString password = QString::fromUtf8("<pa&ss> \"wörd\" Ключ");
  // Index 1 is the language that reads back as "DE". The password holds markup, quotes and
  // non-ASCII letters, and its digest is compared with PasswordDigest of its UTF-8 bytes.
  ShowTypeAndEnd({7, 1, true, 28123, password, password}, "Button2");
  EXPECT_TRUE(messages_.messages.empty());
  const Stored s = InService();
  EXPECT_EQ(s.interval, 7 * 60000);
  EXPECT_TRUE(s.active);
  EXPECT_EQ(s.port, 28123);
  EXPECT_EQ(s.digest, PasswordDigest(password.toStdString()));
  EXPECT_EQ(s.language, "DE");
  EXPECT_EQ(LoadUILanguage(), "DE");

  // A fresh dialog is filled straight from LoadGeneralSettings without being shown. The Url is
  // built from the computer's network name and the stored port.
  TfrmGeneralSettings again;  // opened again: the same values, passwords empty
  again.SetFields(LoadGeneralSettings());
  const TGeneralSettingsFields f = again.Fields();
  EXPECT_EQ(f.IntervalMinutes, 7);
  EXPECT_EQ(f.LanguageIndex, 1);
  EXPECT_TRUE(f.RemoteActive);
  EXPECT_EQ(f.RemotePort, 28123);
  EXPECT_EQ(f.Url, "http://" + ComputerNetworkName() + ":28123");
  EXPECT_EQ(f.Password, "");
  EXPECT_TRUE(Child<QLineEdit>(again, "ed_ip")->isReadOnly());
  EXPECT_EQ(Child<QLineEdit>(again, "ed_remotepsw")->echoMode(), QLineEdit::Password);

  // An empty password pair keeps the stored digest, while the switch turned off still reaches the
  // service.
  ShowTypeAndEnd({2, 0, false, 28124, "", ""}, "Button2");  // empty: the password stays
  EXPECT_EQ(InService().digest, PasswordDigest(password.toStdString()));
  EXPECT_FALSE(InService().active);
}

TEST_F(GeneralSettingsDialog, CancelAndDifferentPasswordsSendNothing) {
  const Stored before = InService();
  // First Cancel with matching passwords, then accept with passwords that differ only in case.
  // Only the mismatch message appears, and the language stays "EN".
  ShowTypeAndEnd({9, 2, true, 28200, "a", "a"}, "Button1");
  ShowTypeAndEnd({9, 2, true, 28200, "Secret", "secret"}, "Button2");
  EXPECT_EQ(messages_.Texts(), std::vector<std::string>{GeneralPasswordMismatchText()});
  EXPECT_EQ(messages_.messages[0].icon, TSettingsMessageIcon::Information);
  const Stored after = InService();
  EXPECT_EQ(after.interval, before.interval);
  EXPECT_EQ(after.port, before.port);
  EXPECT_EQ(after.active, before.active);
  EXPECT_EQ(after.digest, before.digest);
  EXPECT_EQ(LoadUILanguage(), "EN");
}

TEST_F(GeneralSettingsDialog, IntervalAndPortKeepTheirLimits) {
  // 30000 ms is half a minute and shows as 1. The port 70000 comes back as 65535, and the interval
  // is stored as one full minute, 60000 ms.
  GlobalConfig().SetUpdateInterval(30000);
  test::DriveModal<TfrmGeneralSettings>(ShowGeneralSettings, [&](TfrmGeneralSettings& d) {
    EXPECT_EQ(Child<QSpinBox>(d, "sp_interval")->value(), 1);
    Child<QSpinBox>(d, "sp_remoteport")->setValue(70000);
    Click(d, "Button2");
  });
  EXPECT_EQ(InService().interval, 60000);
  EXPECT_EQ(InService().port, 65535);
  test::DriveModal<TfrmGeneralSettings>(ShowGeneralSettings, [&](TfrmGeneralSettings& d) {
    // 500 minutes is stored as 3600000 ms, which is 60 minutes, and a port of -4 is stored as 1.
    Child<QSpinBox>(d, "sp_interval")->setValue(500);
    Child<QSpinBox>(d, "sp_remoteport")->setValue(-4);
    Click(d, "Button2");
  });
  EXPECT_EQ(InService().interval, 3600000);
  EXPECT_EQ(InService().port, 1);
}

// A user the service does not admit: one message that says so, nothing applied.
TEST(GeneralSettingsRefused, OneMessageAndNothingApplied) {
  // This uses a scripted service rather than kalvexsvc. With ActivateWebInterface refused, the
  // test checks that neither the language nor the interval is sent.
  test::ScriptedSettingsScope scope;
  scope.service.failures["ActivateWebInterface"] = E_ACCESSDENIED;
  ShowTypeAndEnd({7, 1, true, 28123, "pw", "pw"}, "Button2");
  EXPECT_EQ(scope.messages.Texts(), std::vector<std::string>{SettingsRefusalText()});
  EXPECT_EQ(scope.service.Count("SetLanguage"), 0);
  EXPECT_EQ(scope.service.Count("SetUpdateInterval"), 0);
  EXPECT_EQ(LoadUILanguage(), "EN");
}

// Values that cannot be read: the error once, no dialog, and nothing written over
// the service's settings.
TEST(GeneralSettingsUnread, ShowsTheErrorAndDoesNotOpen) {
  // Three cases: no service at all, the web status read failing, or the interval read failing. The
  // last list names the calls that must not happen in any of them.
  test::ExpectUnreadValuesKeepTheDialogShut<TfrmGeneralSettings>(
      ShowGeneralSettings,
      {{"no service", true, ""},
       {"web status unread", false, "GetWebInterfaceStatus"},
       {"interval unread", false, "GetUpdateInterval"}},
      {"ActivateWebInterface", "SetLanguage", "SetUpdateInterval"});
}

}  // namespace
}  // namespace kalvex
