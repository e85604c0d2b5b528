// Every language the program offers finds a splash picture, an About picture and a
// help page in the program's laid-out data, falling back to the shared ones.

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPixmap>

#include "desktop/help_file.h"
#include "desktop/program_paths.h"
#include "forms/info_form.h"
#include "forms/localized_picture.h"
#include "forms/splash_form.h"
#include "forms_test_support.h"
#include "platform/system/program_folder.h"

namespace kalvex {
namespace {

// The desktop program as built, with Data/ and the help pages beside it.
class BuiltProgramFolder : public ::testing::Test {
 protected:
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

constexpr Case kCases[] = {
    {"EN", "EN/splash_pro.png", "EN/info.png", "TELMORA_KALVEX_EN.html"},
    {"DE", "DE/splash_pro.png", "DE/info.png", "TELMORA_KALVEX_DE.html"},
    {"FR", "splash_pro.png", "info.png", "TELMORA_KALVEX_EN.html"},
    {"IT", "splash_pro.png", "info.png", "TELMORA_KALVEX_EN.html"},
    {"ES", "splash_pro.png", "info.png", "TELMORA_KALVEX_EN.html"},
};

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

}  // namespace
}  // namespace kalvex
