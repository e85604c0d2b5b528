// Every language the program offers finds a splash picture, an About picture, a help
// page and its window texts in the program's laid-out data, falling back to the shared
// ones and to the built-in English texts.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QPixmap>
#include <QTranslator>

#include "desktop/alarm_settings_fields.h"
#include "desktop/drive_list_model.h"
#include "desktop/help_file.h"
#include "desktop/program_paths.h"
#include "desktop/program_translation.h"
#include "desktop/settings_refusal.h"
#include "desktop/settings_service_check.h"
#include "desktop/status_texts.h"
#include "forms/alarm_settings.h"
#include "forms/general_settings.h"
#include "forms/info_form.h"
#include "forms/settings_messages.h"
#include "forms/localized_picture.h"
#include "forms/splash_form.h"
#include "forms_test_support.h"
#include "tests/desktop/desktop_test_support.h"
#include "platform/system/program_folder.h"

namespace kalvex {
namespace {

// The desktop program as built, with Data/ and the help pages beside it.
class BuiltProgramFolder : public ::testing::Test {
 protected:
  // ProgramFolder() is the test binary's folder. Naming a program two levels up under forms/
  // points ExePath() and DataPath() at the built desktop program and its Data/.
  BuiltProgramFolder() {
    SetProgramFileNameForTesting(ProgramFolder() + "../../forms/TELMORA_KALVEX");
  }
  ~BuiltProgramFolder() override { SetProgramFileNameForTesting(""); }
};

struct Case {
  const char* lang;
  const char* splash;  // below Data/
  const char* about;   // below Data/
  const char* help;    // beside the program
};

// EN and DE have their own pictures and help page. FR, IT and ES fall back to the shared pictures
// in Data/ and to the English help page.
constexpr Case kCases[] = {
    {"EN", "EN/splash_pro.png", "EN/info.png", "TELMORA_KALVEX_EN.html"},
    {"DE", "DE/splash_pro.png", "DE/info.png", "TELMORA_KALVEX_DE.html"},
    {"FR", "splash_pro.png", "info.png", "TELMORA_KALVEX_EN.html"},
    {"IT", "splash_pro.png", "info.png", "TELMORA_KALVEX_EN.html"},
    {"ES", "splash_pro.png", "info.png", "TELMORA_KALVEX_EN.html"},
};

// A null pixmap means the file is missing or cannot be read as an image.
bool Loads(const std::string& path) { return !QPixmap(QString::fromStdString(path)).isNull(); }

TEST_F(BuiltProgramFolder, EveryLanguageFindsItsPicturesAndHelpPage) {
  for (const Case& c : kCases) {
    const std::string splash = LocalizedDataFile(c.lang, "splash_pro.png");
    const std::string about = LocalizedDataFile(c.lang, "info.png");
    const std::string help = HelpFileFor(ExePath(), c.lang);
    EXPECT_EQ(splash, DataPath() + c.splash) << c.lang;
    EXPECT_EQ(about, DataPath() + c.about) << c.lang;
    EXPECT_EQ(help, ExePath() + c.help) << c.lang;
    EXPECT_TRUE(Loads(splash)) << splash;
    EXPECT_TRUE(Loads(about)) << about;
    EXPECT_TRUE(QFile::exists(QString::fromStdString(help))) << help;
  }
}

TEST_F(BuiltProgramFolder, EveryLanguageShowsASplashAndAnAboutPicture) {
  // Each tick read moves the clock 50 ahead, and it jumps 5000 before each close, so the splash
  // sees time pass without the test waiting.
  ScopedFakeTicks ticks;
  ticks.step = 50;
  for (const Case& c : kCases) {
    ShowSplash(c.lang, "splash_pro.png");
    ASSERT_NE(SplashForm(), nullptr) << c.lang;
    EXPECT_FALSE(SplashForm()->img->pixmap().isNull()) << c.lang;
    EXPECT_EQ(SplashForm()->size(), QSize(464, 308)) << c.lang;
    ticks.now += 5000;
    CloseSplash();
    EXPECT_FALSE(CreateInfo("", "", c.lang)->img_InfoBack->pixmap().isNull()) << c.lang;
  }
}

// Thresholds of 70 % (warning) and 40 % (critical) for every kind.
class FixedThresholds : public TThresholdSource {
 public:
  // Type 0 gets 70 and any other type gets 40. A health of 0.5 lies between the two and gives
  // "Fair (50 %)" in English.
  int32_t Threshold(int, int type) const override { return type == 0 ? 70 : 40; }
};

// Only translators that are children of the application object are found. Each one is removed
// before it is deleted.
void RemoveTranslations() {
  for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
}

// Undoes InstallProgramLanguage: the translations, the default locale and the formats.
class LanguageInstalled : public BuiltProgramFolder {
 protected:
  // Restores what the fixture captured when it was built: the default locale and the program's
  // format settings.
  ~LanguageInstalled() override {
    RemoveTranslations();
    QLocale::setDefault(locale_);
    SetFormatSettings(formats_);
  }

  // A default-constructed QLocale copies the default locale as it stands before the test changes
  // it.
  const QLocale locale_;
  const TFormatSettings formats_ = FormatSettings();
};

TEST_F(LanguageInstalled, GermanShowsGermanWindowsAndTheOthersKeepTheEnglishTexts) {
  struct Texts {
    const char* lang;
    bool loaded;
    const char* status;
    const char* column;
    const char* language;
  };
  // The texts shown when no translation is loaded. InstallProgramLanguage returns true only for
  // "DE", and the lowercase "pt" is refused as well.
  const Texts english = {"", false, "Fair (50 %)", "Capacity", "German"};
  const Texts cases[] = {{"DE", true, "Mäßig (50 %)", "Kapazität", "Deutsch"},
                         {"EN", false, english.status, english.column, english.language},
                         {"FR", false, english.status, english.column, english.language},
                         {"IT", false, english.status, english.column, english.language},
                         {"ES", false, english.status, english.column, english.language},
                         {"pt", false, english.status, english.column, english.language}};
  for (const Texts& c : cases) {
    EXPECT_EQ(InstallProgramLanguage(c.lang), c.loaded) << c.lang;
    EXPECT_EQ(StatusText(sk_health, 0.5, FixedThresholds()), c.status) << c.lang;
    EXPECT_EQ(
        TDriveListModel().headerData(2, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
        c.column)
        << c.lang;
    EXPECT_EQ(QCoreApplication::translate("Languages", "German").toStdString(), c.language)
        << c.lang;
    // Clearing after each case makes the next language start with no translation installed.
    RemoveTranslations();
  }
}

TEST_F(LanguageInstalled, GermanTellsOfAnUnreachableServiceAndAnUnopenedHelp) {
  const std::string helpFile = "/opt/kalvex/help/TELMORA_KALVEX_EN.html";
  const std::string unreachable = ServiceUnreachableText();
  const std::string notOpened = HelpNotOpenedText(helpFile);
  // The texts captured before installing are the English ones, so after "DE" each must differ.
  ASSERT_TRUE(InstallProgramLanguage("DE"));
  EXPECT_NE(ServiceUnreachableText(), unreachable);
  EXPECT_NE(HelpNotOpenedText(helpFile), notOpened);
  // The German help text must still contain the path it was given.
  EXPECT_NE(HelpNotOpenedText(helpFile).find(helpFile), std::string::npos);
  EXPECT_EQ(QCoreApplication::translate("MainForm", "Help").toStdString(), "Hilfe");
}

// The German texts of the alarm settings' messages come from the built translation.
TEST_F(LanguageInstalled, GermanAlarmSettingsMessagesAndDefaultText) {
  const std::string unread = UnreadMailSettingsText();
  const std::string refused = AlarmSettingsRefusalText();
  ASSERT_TRUE(InstallProgramLanguage("DE"));
  EXPECT_EQ(UnreadMailSettingsText(),
            "Die E-Mail-Einstellungen der Alarmregeln können nicht gelesen werden.");
  EXPECT_NE(AlarmSettingsRefusalText(), refused);
  // 30 is the byte offset in the UTF-8 German text where "Alarmeinstellungen" must start.
  EXPECT_EQ(AlarmSettingsRefusalText().find("Alarmeinstellungen"), 30u);
  EXPECT_NE(AlarmSettingsRefusalText().find("Gruppe „kalvex“"), std::string::npos);
  EXPECT_NE(SettingsRefusalText().find("Gruppe „kalvex“"), std::string::npos);
  const std::string text = DefaultAlarmText();
  // Takes the last line of the default alarm text, the part after its final "\r\n".
  EXPECT_EQ(text.substr(text.rfind("\r\n") + 2), "Temperatur: {TEMPERATURE} °C");
}

// The captions of a dialog's pages, in the installed language.
std::vector<std::string> PageCaptions(QWidget& dialog) {
  std::vector<std::string> captions;
  auto* pages = dialog.findChild<QTabWidget*>("PageControl1");
  // A dialog without "PageControl1" gives an empty list.
  for (int i = 0; pages != nullptr && i < pages->count(); ++i) {
    captions.push_back(pages->tabText(i).toStdString());
  }
  return captions;
}

// Each help page describes the settings dialogs as they are, in their own words: it
// names the buttons that open them and every page they have, and nothing they lack.
TEST_F(LanguageInstalled, HelpPagesNameTheSettingsDialogsPages) {
  const struct {
    const char* lang;
    std::vector<std::string> lacking;
  } cases[] = {{"EN", {"tray", "sound", "web address"}},
               {"DE", {"Infobereich", "Klang", "Webadresse"}}};
  // The hook swallows any message the dialogs would raise when they are built without a service,
  // so nothing waits on the user.
  SetSettingsMessageHook([](TSettingsMessageIcon, const std::string&, const std::string&) {});
  for (const auto& c : cases) {
    InstallProgramLanguage(c.lang);
    const std::string help = test::ReadTextFile(HelpFileFor(ExePath(), c.lang));
    std::vector<std::string> named;
    for (const char* button : {"Alarm Settings", "General Settings"}) {
      named.push_back(QCoreApplication::translate("Ribbon", button).toStdString());
    }
    TfmSettings alarms;  // without a service: its pages are there all the same
    TfrmGeneralSettings general;
    for (QWidget* dialog : std::initializer_list<QWidget*>{&alarms, &general}) {
      for (const std::string& caption : PageCaptions(*dialog)) named.push_back(caption);
    }
    // 8 names: the two ribbon buttons plus the pages of both dialogs together.
    ASSERT_EQ(named.size(), 8u) << c.lang;
    for (const std::string& name : named) {
      // Each name is searched between ">" and "<", so it must be the whole text of an element in
      // the page.
      EXPECT_NE(help.find(">" + name + "<"), std::string::npos) << c.lang << ": " << name;
    }
    for (const std::string& word : c.lacking) {
      // A word the dialogs lack must not appear anywhere in the help page.
      EXPECT_EQ(help.find(word), std::string::npos) << c.lang << ": " << word;
    }
    RemoveTranslations();
  }
  SetSettingsMessageHook(nullptr);
}

TEST_F(LanguageInstalled, GermanNumbersAndDatesFollowTheLanguage) {
  // Starting from the C locale and empty format settings means the results show only what
  // InstallProgramLanguage sets.
  QLocale::setDefault(QLocale::c());
  SetFormatSettings(TFormatSettings{});
  InstallProgramLanguage("DE");
  if (QLocale::system().language() == QLocale::German) {
    // The system's own language: the formats are the user's, and stay as they are.
    EXPECT_EQ(FormatSize(2000398934016), "1,863.02 GB");
    return;
  }
  // 2000398934016 / 1024³ = 1863.0167, rounded to two places. German formatting puts "." between
  // thousands and "," before the decimals.
  EXPECT_EQ(FormatSize(2000398934016), "1.863,02 GB");
  EXPECT_EQ(FormatSettings().ShortDateFormat, "dd.mm.yy");
  EXPECT_EQ(FormatSettings().LongMonthNames[2], "März");
  EXPECT_EQ(QLocale().decimalPoint(), ",");
}

// Without a translation the windows stay English and the numbers the user's own.
TEST_F(LanguageInstalled, EnglishWindowsKeepTheUsersOwnFormats) {
  // These separators are the reverse of English ones, so the result shows whether the user's own
  // formats were kept.
  TFormatSettings own;
  own.DecimalSeparator = ',';
  own.ThousandSeparator = '.';
  for (const char* lang : {"EN", "FR", "IT", "ES"}) {
    SetFormatSettings(own);
    EXPECT_FALSE(InstallProgramLanguage(lang)) << lang;
    EXPECT_EQ(FormatSize(2000398934016), "1.863,02 GB") << lang;
  }
}

// Every text marked for translation has its German text.
TEST(GermanTranslation, LeavesNoTextUnfinished) {
  // A translation element with attributes, such as one marked unfinished, does not match
  // "<translation>", so it breaks the equal count.
  QFile ts(QString(KALVEX_SOURCE_DIR) + "/translations/TELMORA_KALVEX_DE.ts");
  ASSERT_TRUE(ts.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(ts.readAll());
  EXPECT_GT(text.count("<source>"), 100);
  EXPECT_EQ(text.count("<translation>"), text.count("<source>"));
  EXPECT_EQ(text.count("<translation></translation>"), 0);
}

TEST(FormatSettingsOfLocale, SeparatorsAndPatterns) {
  struct Case {
    const char* locale;
    char decimal;
    char thousands;
    const char* date;
    const char* time;
    const char* sunday;
  };
  // In these patterns "mm" is the month and "nn" the minutes, as the "de" case shows with both.
  for (const Case& c : {Case{"de", ',', '.', "dd.mm.yy", "hh:nn:ss", "Sonntag"},
                        Case{"en_US", '.', ',', "m/d/yy", "h:nn:ss am/pm", "Sunday"},
                        Case{"it", ',', '.', "dd/mm/yy", "hh:nn:ss", "domenica"}}) {
    const TFormatSettings fs = FormatSettingsOf(QLocale(c.locale));
    EXPECT_EQ(fs.DecimalSeparator, c.decimal) << c.locale;
    EXPECT_EQ(fs.ThousandSeparator, c.thousands) << c.locale;
    EXPECT_EQ(fs.ShortDateFormat, c.date) << c.locale;
    // Only the start of LongTimeFormat is compared, so anything after the expected pattern may
    // differ.
    EXPECT_EQ(fs.LongTimeFormat.substr(0, std::string(c.time).size()), c.time) << c.locale;
    // Index 0 of LongDayNames is Sunday.
    EXPECT_EQ(fs.LongDayNames[0], c.sunday) << c.locale;
  }
}

}  // namespace
}  // namespace kalvex
