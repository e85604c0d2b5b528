// The drive list's rebuild against a scripted service: rows, pictures, overall
// level and jump-list tasks; the jump list's entry text, the overlay icon, the help
// file choice and the drive-log upload request.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QColor>
#include <filesystem>

#include "attribute_fake_svc.h"
#include "desktop/drive_list_rebuild.h"
#include "desktop/drive_log_upload.h"
#include "desktop/global_config_main.h"
#include "desktop/help_file.h"
#include "desktop/overlay_icon.h"
#include "desktop/program_paths.h"
#include "desktop_test_support.h"
#include "platform/shell/desktop_entry_text.h"
#include "tests/english_separators.h"

namespace kalvex {
namespace {

class DriveListRebuild : public ::testing::Test {
 protected:
  // Each test gets its own data folder and global configuration; drives 0, 1 and 4 leave gaps so
  // that a row's index and its drive number differ.
  DriveListRebuild() {
    setenv("XDG_DATA_HOME", (home_.Folder().Path() + "data").c_str(), 1);
    CreateGlobalConfig();
    service_.drives[0] = {"Healthy SSD", "1", "S0", "C D ", 1.0, 1.0, 35, 500107862016};
    service_.drives[1] = {"Worn HDD", "2", "S1", "E ", 0.5, 0.95, 45, 1000204886016};
    service_.drives[4] = {"Hot HDD", "3", "S4", "", 0.99, 0.9, 65, 4096};
  }
  ~DriveListRebuild() override {
    ReleaseGlobalConfig();
    unsetenv("XDG_DATA_HOME");
  }
  // NoConnection only counts its calls and the language is fixed; list and jump list are filled in
  // place.
  TRebuildOutcome Rebuild() {
    TRebuildSteps steps;
    steps.NoConnection = [this] { ++noConnection_; };
    steps.Language = [] { return std::string("DE"); };
    return RebuildDriveList(list_, jumpList_, steps);
  }
  // -1 means the cell has no picture.
  int Image(int row, int column) const {
    return list_.data(list_.index(row, column), TDriveListModel::ImageIndexRole).toInt();
  }
  QString Text(int row, int column) const { return list_.index(row, column).data().toString(); }

  test::ScopedEnglishSeparators separators_;  // the sizes expected are English
  test::ScopedDesktopHome home_;
  test::FakeAttributeService service_;  // thresholds: health 70/40, perf 60/30, temp 50/60
  TDriveListModel list_;
  TJumpList jumpList_;
  int noConnection_ = 0;
};

TEST_F(DriveListRebuild, RowsTextsPicturesAndLevel) {
  test::ScopedFakeAttributeService fake(service_);
  const TRebuildOutcome outcome = Rebuild();
  EXPECT_TRUE(outcome.Connected);
  // Status is the level of the worst drive over all checks, here the hot drive's temperature.
  EXPECT_EQ(outcome.Status, 2);  // 65 °C is above the critical 60
  ASSERT_EQ(list_.rowCount(), 3);
  // The third row holds drive 4, so rows follow the drive numbers present, not a dense index.
  EXPECT_EQ(list_.Item(2)->Number(), 4);
  EXPECT_EQ(Text(1, 0), "Worn HDD");
  EXPECT_EQ(Text(1, 1), "E ");
  EXPECT_EQ(Text(1, 3), "Fair (50 %)");
  EXPECT_EQ(Text(0, 3), "Perfect (100 %)");
  EXPECT_EQ(Text(2, 5), "Critical (65 °C)");
  // 4096 bytes show as 4.00 KB under the English separators set by the fixture.
  EXPECT_EQ(Text(2, 2), "4.00 KB");
  EXPECT_EQ(Image(0, 0), 7);
  EXPECT_EQ(Image(0, 1), -1);
  EXPECT_EQ(Image(0, 2), -1);
  // Health 50 % lies between the critical 40 and the warning 70, giving picture 1, while
  // performance and temperature of the worn drive give 0.
  EXPECT_EQ((std::vector<int>{Image(1, 3), Image(1, 4), Image(1, 5)}), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(Image(2, 5), 2);
}

TEST_F(DriveListRebuild, DriveTextsCannotReorderOrCrowdOutTheStatusColumns) {
  // A model text of 10240 characters is cut to 47 plus an ellipsis; a four-byte character that
  // would straddle the cut is dropped whole, leaving 46 plus the ellipsis.
  const std::string longModel(10240, 'M');
  const std::string reversing = std::string("SSD ") + "\xE2\x80\xAE" + "BT2";  // U+202E
  const std::string wideAtTheCut = std::string(46, 'M') + "\xF0\x9F\x92\xBE" + "M";
  service_.drives[2] = {reversing, "1", "S2", "F ", 1.0, 1.0, 35, 4096};
  service_.drives[3] = {longModel, "1", "S3", "G ", 1.0, 1.0, 35, 4096};
  service_.drives[5] = {wideAtTheCut, "1", "S5", "", 1.0, 1.0, 35, 4096};
  test::ScopedFakeAttributeService fake(service_);
  Rebuild();
  ASSERT_EQ(list_.rowCount(), 6);
  const struct {
    int row;
    QString model;
  } cases[] = {
      {2, "SSD ?BT2"},
      {3, QString(47, 'M') + QChar(0x2026)},
      {5, QString(46, 'M') + QChar(0x2026)},  // the last whole character before the cut
      {1, "Worn HDD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(c.row, 0), c.model) << c.row;
    // Whatever the model text, the status cell still starts with its own word, so no row's columns
    // are shifted.
    EXPECT_EQ(Text(c.row, 3).left(4), c.row == 1 ? "Fair" : "Perf") << c.row;
  }
  EXPECT_EQ(list_.Item(3)->Caption(), longModel);  // only the cell is elided
}

TEST_F(DriveListRebuild, CellPicturesFollowThresholdsOfTheMomentTextsDoNot) {
  test::ScopedFakeAttributeService fake(service_);
  Rebuild();
  // Thresholds change after the rebuild: the picture is worked out when read, while the text was
  // fixed by the rebuild.
  service_.thresholds[0][0] = 40;  // warning health now 40: 50 % is no longer a warning
  EXPECT_EQ(Image(1, 3), 0);
  EXPECT_EQ(Text(1, 3), "Fair (50 %)");
}

// A second rebuild replaces rows and tasks instead of adding to them, so the entry file lists
// task0 to task2 and no task3; a task's argument is -show plus the drive number.
TEST_F(DriveListRebuild, SecondRebuildLeavesOneTaskPerDrive) {
  test::ScopedFakeAttributeService fake(service_);
  Rebuild();
  Rebuild();
  EXPECT_EQ(list_.rowCount(), 3);
  ASSERT_EQ(jumpList_.Tasks().size(), 3u);
  EXPECT_EQ(jumpList_.Tasks()[1].DisplayName, "Status of \"Worn HDD\"");
  EXPECT_EQ(jumpList_.Tasks()[2].Arguments, "-show4");
  const std::string entry = test::ReadTextFile(TJumpList::EntryFile());
  EXPECT_NE(entry.find("Actions=task0;task1;task2;\n"), std::string::npos) << entry;
  EXPECT_EQ(entry.find("task3"), std::string::npos);
  EXPECT_NE(entry.find("Name=Status of \"Hot HDD\"\n"), std::string::npos);
}

// The quick list has an entry of its own: the installed menu entry stays what menus
// show, and a quick list left behind after an uninstall is ignored.
TEST_F(DriveListRebuild, TheQuickListLeavesTheMenuEntryToTheInstalledOne) {
  // The quick list is written under the data folder's applications folder but not under the
  // installed entry's file name; NoDisplay keeps it out of menus, and TryExec names the program so
  // the entry is ignored once the program is gone.
  test::ScopedFakeAttributeService fake(service_);
  Rebuild();
  const std::string applications = home_.Folder().Path() + "data/applications/";
  EXPECT_FALSE(std::filesystem::exists(applications + "telmora-kalvex.desktop"));
  ASSERT_EQ(TJumpList::EntryFile().rfind(applications, 0), 0u) << TJumpList::EntryFile();
  const std::string entry = test::ReadTextFile(TJumpList::EntryFile());
  EXPECT_EQ(DesktopEntryKey(entry, "NoDisplay"), "true") << entry;
  EXPECT_EQ(DesktopEntryKey(entry, "TryExec"), ProgramFileName()) << entry;
}

TEST_F(DriveListRebuild, NoServiceReportsOnceAndCommitsNoTasks) {
  test::FakeService none;
  test::ScopedFakeService refuse(none, true);
  // A refused connection calls NoConnection once, gives level 0 and no rows, yet still writes an
  // entry with an empty Actions key.
  const TRebuildOutcome outcome = Rebuild();
  EXPECT_FALSE(outcome.Connected);
  EXPECT_EQ(outcome.Status, 0);
  EXPECT_EQ(noConnection_, 1);
  EXPECT_EQ(list_.rowCount(), 0);
  const std::string entry = test::ReadTextFile(TJumpList::EntryFile());
  EXPECT_NE(entry.find("Actions=\n"), std::string::npos) << entry;
}

TEST_F(DriveListRebuild, FailingClientEndsTheRebuildWithoutCommitting) {
  test::ScopedFakeAttributeService fake(service_);
  // A SetLanguage failure throws out of the rebuild before any row is added or any entry file is
  // written.
  service_.failures["SetLanguage"] = E_FAIL;
  EXPECT_THROW(Rebuild(), EOleException);
  EXPECT_EQ(list_.rowCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(TJumpList::EntryFile()));
}

TEST_F(DriveListRebuild, ServiceGoneMidwayKeepsTheDrivesListedBefore) {
  test::ScopedFakeAttributeService fake(service_);
  // Selecting drive 2 or above disconnects and refuses new connections, so drives 0 and 1 stay
  // listed with their tasks; the rebuild still counts as connected and NoConnection is not called.
  service_.goneAtDrive = 2;
  const TRebuildOutcome outcome = Rebuild();
  EXPECT_TRUE(outcome.Connected);
  ASSERT_EQ(list_.rowCount(), 2);
  EXPECT_EQ(list_.Item(1)->Number(), 1);
  EXPECT_EQ(jumpList_.Tasks().size(), 2u);
  EXPECT_EQ(noConnection_, 0);
}

// A newline in a service text is written as the two characters backslash and n, so it cannot start
// a new key; the program path is quoted and its $ escaped, and % in a Name stays as it is.
TEST(JumpListEntry, ServiceTextsCannotAddKeysOrArguments) {
  const std::string text =
      JumpListEntryText("TELMORA KALVEX", "/opt/k $x/TELMORA_KALVEX", "/opt/icon.png",
                        {{"Status of \"A\nExec=rm -rf ~\"", "-show0", 0}, {"B%", "-show12", 0}});
  EXPECT_EQ(text,
            "[Desktop Entry]\nType=Application\nName=TELMORA KALVEX\n"
            "Exec=\"/opt/k \\\\$x/TELMORA_KALVEX\"\nTryExec=/opt/k $x/TELMORA_KALVEX\n"
            "Icon=/opt/icon.png\nTerminal=false\nNoDisplay=true\n"
            "Categories=System;Monitor;\nActions=task0;task1;\n\n"
            "[Desktop Action task0]\nName=Status of \"A\\nExec=rm -rf ~\"\n"
            "Exec=\"/opt/k \\\\$x/TELMORA_KALVEX\" \"-show0\"\n\n"
            "[Desktop Action task1]\nName=B%\nExec=\"/opt/k \\\\$x/TELMORA_KALVEX\" \"-show12\"\n");
}

TEST(OverlayIcon, StatusPictureSitsInTheLowerRightCorner) {
  QImage icon(32, 32, QImage::Format_ARGB32);
  icon.fill(QColor(0, 0, 255));
  QImage badge(16, 16, QImage::Format_ARGB32);
  badge.fill(QColor(255, 0, 0));
  // The 32-pixel icon is drawn at 64 pixels with the badge in the lower right: (50,50) shows the
  // badge, while the upper corners keep the icon's colour.
  const QImage result = OverlaidIcon(icon, badge, 64);
  EXPECT_EQ(result.size(), QSize(64, 64));
  EXPECT_EQ(QColor(result.pixel(10, 10)), QColor(0, 0, 255));
  EXPECT_EQ(QColor(result.pixel(50, 50)), QColor(255, 0, 0));
  EXPECT_EQ(QColor(result.pixel(50, 10)), QColor(0, 0, 255));
}

TEST(HelpFile, LanguagePageOrEnglish) {
  test::TempFolder folder;
  const std::string exe = folder.Path();
  std::ofstream(exe + "TELMORA_KALVEX_DE.html") << "<html></html>";
  // Only the DE page exists; any other language gets the English page name although that file is
  // missing.
  EXPECT_EQ(HelpFileFor(exe, "DE"), exe + "TELMORA_KALVEX_DE.html");
  EXPECT_EQ(HelpFileFor(exe, "FR"), exe + "TELMORA_KALVEX_EN.html");
  test::RecordingStarter starter;
  // Showing help passes a command line naming the page to the starter, which only records it.
  EXPECT_TRUE(ShowHelpContents(exe + "TELMORA_KALVEX_DE.html", starter));
  ASSERT_EQ(starter.started.size(), 1u);
  EXPECT_NE(starter.started[0].find("TELMORA_KALVEX_DE.html"), std::string::npos);
}

TEST(DriveLogUpload, OnlyANewDriveWithSubmitLogAsksForOneUpload) {
  // KALVEX_MAKER_HOST replaces the upload host and uses http; unset, the fixed https address is
  // used.
  setenv("KALVEX_MAKER_HOST", "127.0.0.1:8123", 1);
  EXPECT_EQ(DriveLogUploadAddress(), "http://127.0.0.1:8123/upload/hddlogs/submithddlog.php");
  const struct {
    int32_t isNew;
    bool submit;
    bool uploaded;
  } cases[] = {{1, true, true}, {1, false, false}, {0, true, false}};
  // Only a new drive with submit set uploads, once; IsNewDrive clears isNew, so a second request
  // never uploads, even when the first did not upload because submit was off.
  for (const auto& c : cases) {
    test::FakeAttributeService service;
    service.isNew = c.isNew;
    test::FakeAttributeSvc svc(service);
    EXPECT_EQ(RequestLogUpload(svc, c.submit), c.uploaded);
    EXPECT_EQ(service.uploads.size(), c.uploaded ? 1u : 0u);
    EXPECT_FALSE(RequestLogUpload(svc, c.submit));  // asked once, the drive is known
  }
  unsetenv("KALVEX_MAKER_HOST");
  EXPECT_EQ(DriveLogUploadAddress(), "https://www.orvanta.com/upload/hddlogs/submithddlog.php");
}

TEST(DriveLogUpload, FailedQuestionRaises) {
  test::FakeAttributeService service;
  service.failures["IsNewDrive"] = E_FAIL;
  test::FakeAttributeSvc svc(service);
  // A failing IsNewDrive throws EOleException and no upload is made.
  EXPECT_THROW(RequestLogUpload(svc, true), EOleException);
  EXPECT_TRUE(service.uploads.empty());
}

}  // namespace
}  // namespace kalvex
