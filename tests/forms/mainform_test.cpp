// The main window against the built kalvexsvc on the sample machine: the rebuild,
// the drive shown, the attribute table, the drive-log upload, the Remote Monitor
// switch and a service that goes away.

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include "desktop/attribute_table_model.h"
#include "desktop/drive_list_model.h"
#include "forms/status_expander_panel.h"
#include "mainform_fixture.h"
#include "recording_gestures.h"
#include "tests/desktop/desktop_test_support.h"
#include "tests/english_separators.h"
#include "tests/loopback_listener.h"
#include "tests/recording_http_server.h"

namespace kalvex {
namespace {

// Fixture that runs the real service on the sample machine. Open builds windows whose services
// record messages, dialog names, help files and started commands instead of acting on them.
class MainWindow : public ::testing::Test {
 protected:
  // An assertion failing in SetUp skips the test body, so no test runs without a service. The
  // message names the service's log.
  void SetUp() override { ASSERT_TRUE(env_.service.Start()) << "see " << env_.service.LogFile(); }
  // With `recording`, the window system's move and resize are recorded instead.
  Tfmsmartmon& Open(bool recording = false) {
    Tfmsmartmon::TServices services;
    services.Message = [this](const QString& text, const QString& caption, QMessageBox::Icon) {
      messages_.push_back((caption + ": " + text).toStdString());
    };
    services.Starter = starter_;
    services.AlarmSettings = [this] { dialogs_.push_back("alarms"); };
    services.GeneralSettings = [this] { dialogs_.push_back("general"); };
    services.About = [this] { dialogs_.push_back("about"); };
    // Records the file and reports success at once, so a help click raises no message.
    services.OpenHelp = [this](const std::string& file, THelpOpened done) {
      helps_.push_back(file);
      done(true);
    };
    // The recording variant is held as a Tfmsmartmon, and tests cast it back. Opening again
    // destroys the previous window.
    if (recording) {
      window_ = std::make_unique<test::RecordingGestures<Tfmsmartmon>>(services);
    } else {
      window_ = std::make_unique<Tfmsmartmon>(services);
    }
    return *window_;
  }
  template <class T>
  T* Find(const char* name) const {
    return test::Find<T>(*window_, name);
  }
  void Click(const char* button) const { Find<QToolButton>(button)->click(); }
  QTreeView* Drives() const { return Find<QTreeView>("lv_drives"); }
  QAbstractItemModel& Attributes() const { return *Find<QTreeView>("lv_smart")->model(); }
  // Reads the display text of every column, so whole rows can be compared as strings.
  std::vector<std::string> Row(const QAbstractItemModel& model, int row) const {
    std::vector<std::string> cells;
    for (int c = 0; c < model.columnCount(); ++c) {
      cells.push_back(model.index(row, c).data().toString().toStdString());
    }
    return cells;
  }
  // Reads the picture index that the drive list model gives; the tests expect -1 where a cell has
  // no picture.
  int Image(const QAbstractItemModel& model, int row, int column) const {
    return model.index(row, column).data(TDriveListModel::ImageIndexRole).toInt();
  }
  std::string HealthDetails() const {
    return Find<QLabel>("lb_healthdetails")->text().toStdString();
  }
  // The attribute row with this ID cell.
  int AttributeRow(const std::string& id) const {
    for (int r = 0; r < Attributes().rowCount(); ++r) {
      if (Row(Attributes(), r)[0] == id) return r;
    }
    return -1;
  }

  // The expected sizes and numbers use English separators, which this member sets for the test.
  test::ScopedEnglishSeparators separators_;  // the sizes expected are English
  test::MainWindowEnvironment env_;
  // Shared with the window, so the test sees each command line the window started.
  std::shared_ptr<test::RecordingStarter> starter_ = std::make_shared<test::RecordingStarter>();
  std::vector<std::string> messages_, dialogs_, helps_;
  // Declared last so it is destroyed first, while the environment and the service still exist.
  std::unique_ptr<Tfmsmartmon> window_;
};

const char* const kDamage = "Some sectors are damaged or not reliable.";

TEST_F(MainWindow, RebuildListsTheSampleDrivesAndShowsTheFirst) {
  Tfmsmartmon& window = Open();
  QAbstractItemModel& drives = *Drives()->model();
  ASSERT_EQ(drives.rowCount(), 4);
  std::vector<int32_t> numbers;
  // The sample drives are numbered 0, 1, 3 and 4. From row 2 on, the row index differs from the
  // drive number, which is why tests select by row.
  for (int r = 0; r < 4; ++r)
    numbers.push_back(static_cast<TDriveListModel&>(drives).Item(r)->Number());
  EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 3, 4}));
  // All six columns are compared as display text. The size depends on the English separators.
  EXPECT_EQ(Row(drives, 0),
            (std::vector<std::string>{"Samsung SSD 870 EVO 500GB", "C D ", "465.76 GB",
                                      "Good (100 %)", "Perfect (100 %)", "OK (33 °C)"}));
  EXPECT_EQ(Row(drives, 2)[5], "High (63 °C)");
  EXPECT_EQ(Row(drives, 3)[3], "Fair (60 %)");
  // Row 0's first cell carries the drive picture, the high and fair figures carry the warning
  // picture, and a cell with no picture gives -1.
  EXPECT_EQ(Image(drives, 0, 0), si_drive);
  EXPECT_EQ(Image(drives, 2, 5), si_warning);
  EXPECT_EQ(Image(drives, 3, 3), si_warning);
  EXPECT_EQ(Image(drives, 3, 1), -1);
  EXPECT_EQ(window.Status(), 1);
  EXPECT_EQ(window.OverlayIcon().OverlayIndex(), 1);
  ASSERT_NE(window.CurrentItem(), nullptr);
  EXPECT_EQ(window.CurrentItem()->Number(), 0);
  EXPECT_EQ(Drives()->selectionModel()->selectedRows().value(0).row(), 0);
  EXPECT_GT(Attributes().rowCount(), 0);
  EXPECT_EQ(Find<QTabWidget>("pager_smart")->currentIndex(), 0);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(MainWindow, SecondRefreshLeavesOneJumpListTaskPerDrive) {
  Tfmsmartmon& window = Open();
  // Open already built the list once. After this second rebuild there are still four tasks, not
  // eight, so old tasks are replaced.
  Click("btn_smart");
  ASSERT_EQ(window.JumpList().Tasks().size(), 4u);
  EXPECT_EQ(window.JumpList().Tasks()[3].DisplayName, "Status of \"TOSHIBA DT01ACA100\"");
  // The argument carries the drive number, not the row: row 3 holds drive 4.
  EXPECT_EQ(window.JumpList().Tasks()[3].Arguments, "-show4");
  const std::string entry = test::ReadTextFile(TJumpList::EntryFile());
  // The entry file on disk lists the same four tasks, and one of its lines ends with -show3, the
  // argument for drive 3.
  EXPECT_NE(entry.find("Actions=task0;task1;task2;task3;\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\" \"-show3\"\n"), std::string::npos) << entry;
  EXPECT_EQ(window.CurrentItem()->Number(), 0);
}

TEST_F(MainWindow, AttributeTableOfTheWornDrive) {
  Open();
  test::SelectRow(Drives(), 1);
  QAbstractItemModel& table = Attributes();
  std::vector<int> ids;
  // The IDs are parsed as numbers, so the sort check is numeric rather than by text.
  for (int r = 0; r < table.rowCount(); ++r) ids.push_back(std::stoi(Row(table, r)[0]));
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  const int reallocated = AttributeRow("5");
  ASSERT_GE(reallocated, 0);
  EXPECT_EQ(Row(table, reallocated)[5], "96");
  const int temperature = AttributeRow("194");
  ASSERT_GE(temperature, 0);
  EXPECT_EQ(Row(table, temperature)[5].rfind("35°C", 0), 0u) << Row(table, temperature)[5];
  EXPECT_EQ(table.index(temperature, 0).data(TAttributeTableModel::ImageIndexRole).toInt(),
            si_information);
  // The damage sentence follows a CRLF, so it was added after earlier details as a new line.
  EXPECT_NE(HealthDetails().find(std::string("\r\n") + kDamage), std::string::npos);
  EXPECT_EQ(Find<QLabel>("lb_description")->text().toStdString().empty(), false);
}

TEST_F(MainWindow, AttributeTableOfTheFailingDrive) {
  Open();
  test::SelectRow(Drives(), 3);
  QAbstractItemModel& table = Attributes();
  ASSERT_GT(table.rowCount(), 0);
  EXPECT_EQ(Row(table, 0)[0], "1");
  const int reallocated = AttributeRow("5");
  ASSERT_GE(reallocated, 0);
  EXPECT_EQ(Row(table, reallocated)[6], "");  // no known normal value
  EXPECT_EQ(table.index(reallocated, 2).data(TAttributeTableModel::ImageIndexRole).toInt(),
            si_critical);
  EXPECT_NE(HealthDetails().find(kDamage), std::string::npos);
  // The first and last occurrences coincide, so the sentence appears once.
  EXPECT_EQ(HealthDetails().find(kDamage), HealthDetails().rfind(kDamage));  // once
  test::SelectRow(Drives(), 0);
  // Switching to drive 0 removes the sentence, so the details are rebuilt for each drive rather
  // than appended to.
  EXPECT_EQ(HealthDetails().find(kDamage), std::string::npos);
}

TEST_F(MainWindow, SelectingAnAttributeShowsItsDescriptionWhateverTheOrder) {
  Open();
  QTreeView* list = Find<QTreeView>("lv_smart");
  // After sorting, view row 0 is no longer the first attribute the service gave. The expected text
  // is asked of the service through that row's tag, so the window must map rows through the tag
  // too.
  list->sortByColumn(1, Qt::DescendingOrder);
  test::SelectRow(list, 0);
  const int32_t tag = list->model()->index(0, 0).data(TAttributeTableModel::TagRole).toInt();
  std::string expected;
  ASSERT_EQ(window_->CurrentItem()->COMService()->GetAttributeInformation(tag, 9, expected), S_OK);
  EXPECT_EQ(Find<QLabel>("lb_description")->text().toStdString(), expected);
}

TEST_F(MainWindow, FirstShowingOfANewDriveAsksForOneUpload) {
  test::RecordingServer maker;
  // Sends uploads to a local recording server for this test only.
  setenv("KALVEX_MAKER_HOST", maker.HostAndPort().c_str(), 1);
  GlobalConfig().SetSubmitLog(true);
  Open();                        // shows drive 0, new
  test::SelectRow(Drives(), 1);  // new
  test::SelectRow(Drives(), 0);  // known by now
  unsetenv("KALVEX_MAKER_HOST");
  const auto requests = maker.Requests();
  // Three showings give two requests: drive 0 and drive 1 are new, while drive 0 is known on its
  // second showing.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].first.rfind("POST /upload/hddlogs/submithddlog.php ", 0), 0u)
      << requests[0].first;
}

TEST_F(MainWindow, NoUploadWithoutSubmitLog) {
  test::RecordingServer maker;
  setenv("KALVEX_MAKER_HOST", maker.HostAndPort().c_str(), 1);
  GlobalConfig().SetSubmitLog(false);
  Open();
  test::SelectRow(Drives(), 1);
  unsetenv("KALVEX_MAKER_HOST");
  // With SubmitLog off, showing two new drives sends nothing.
  EXPECT_TRUE(maker.Requests().empty());
}

TEST_F(MainWindow, RemoteMonitorWithoutPasswordOpensTheSettings) {
  Open();
  // No password is set, so activation is refused. One information message appears, the general
  // settings open, the button stays unchecked and no browser starts.
  Click("btn_remote");
  EXPECT_EQ(messages_, (std::vector<std::string>{
                           "Information: Remote Monitor could not be activated. Make sure "
                           "you\u00b4ve set a password."}));
  EXPECT_EQ(dialogs_, (std::vector<std::string>{"general"}));
  EXPECT_FALSE(Find<QToolButton>("btn_remote")->isChecked());
  EXPECT_TRUE(starter_->started.empty());
}

TEST_F(MainWindow, RemoteMonitorWithPasswordOpensTheBrowser) {
  // No one listens there now, so the Remote Monitor does not meet another server.
  const int port = test::ClosedLoopbackPort();
  GlobalConfig().SetRemotePassword("geheim");
  GlobalConfig().SetPort(port);
  Open();
  Click("btn_remote");
  EXPECT_TRUE(messages_.empty());
  EXPECT_TRUE(Find<QToolButton>("btn_remote")->isChecked());
  ASSERT_EQ(starter_->started.size(), 1u);
  // The started command carries the local URL with the configured port in single quotes. The
  // second click turns the Remote Monitor off again.
  EXPECT_NE(starter_->started[0].find("'http://localhost:" + std::to_string(port) + "'"),
            std::string::npos)
      << starter_->started[0];
  Click("btn_remote");
  EXPECT_FALSE(Find<QToolButton>("btn_remote")->isChecked());
}

// The close button sits in the window's corner, within the sizing border: a click at
// its outer corner still closes the window.
TEST_F(MainWindow, TheCloseButtonClosesAlsoFromItsOuterCorner) {
  // The cast matches the type that Open(true) constructs.
  auto& window = static_cast<test::RecordingGestures<Tfmsmartmon>&>(Open(true));
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  auto* close = Find<QToolButton>("btn_close");
  const QPoint corner(close->width() - 1, 0);
  // The button's top-right pixel is the window's top-right pixel, which lies inside the sizing
  // border.
  ASSERT_EQ(close->mapTo(window_.get(), corner), QPoint(window_->width() - 1, 0));
  QTest::mouseClick(close, Qt::LeftButton, {}, corner);
  // The click must close the window without being taken as a resize.
  EXPECT_TRUE(window.resizes.empty());
  EXPECT_FALSE(window.isVisible());
}

TEST_F(MainWindow, CommandsOfTheRibbon) {
  Open();
  // AdvToolBarButton8 brings up the Details page and btn_overview the Overview page.
  Click("AdvToolBarButton8");
  EXPECT_EQ(Find<QTabWidget>("pager_smart")->currentIndex(), 1);
  Click("btn_overview");
  EXPECT_EQ(Find<QTabWidget>("pager_smart")->currentIndex(), 0);
  Click("btn_alarms");
  Click("cmd_About");
  EXPECT_EQ(dialogs_, (std::vector<std::string>{"alarms", "about"}));
  // AdvToolBarButton5 asks for help once, for the English page. AdvToolBarButton4 starts one
  // command containing productid=.
  Click("AdvToolBarButton5");
  Click("AdvToolBarButton4");
  ASSERT_EQ(helps_.size(), 1u);
  EXPECT_NE(helps_[0].find("TELMORA_KALVEX_EN.html"), std::string::npos);
  ASSERT_EQ(starter_->started.size(), 1u);
  EXPECT_NE(starter_->started[0].find("productid="), std::string::npos);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(window_->windowTitle(), "TELMORA KALVEX PRO");
}

TEST_F(MainWindow, PanelsExpandCollapseAndTheWheelScrollsTheOverviewBy10) {
  Tfmsmartmon& window = Open();
  window.show();
  auto* health = Find<TStatusExpanderPanel>("pn_health");
  // A panel starts at its collapsed height. Once it is expanded, its expand picture is hidden.
  EXPECT_EQ(health->height(), TStatusExpanderPanel::kCollapsedHeight);
  QTest::mouseClick(Find<QLabel>("img_healthexpand"), Qt::LeftButton);
  EXPECT_TRUE(health->Expanded());
  EXPECT_FALSE(Find<QLabel>("img_healthexpand")->isVisibleTo(health));
  for (const char* p : {"img_performanceexpand", "img_tempexpand"}) {
    QTest::mouseClick(Find<QLabel>(p), Qt::LeftButton);
  }
  // Lets the layout grow after the three expansions, so the scroll bar has a range over 10.
  QApplication::processEvents();
  Click("AdvToolBarButton8");  // the Details page in front
  QScrollBar* bar = Find<QScrollArea>("AdvScrollBox1")->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 10);
  bar->setValue(0);
  QWidget* target = Find<QTreeView>("lv_drives")->viewport();
  // One wheel notch down (angle delta -120) is sent to the drive list's viewport. It must move the
  // scroll box by exactly 10 instead of scrolling the list.
  QWheelEvent down(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &down);
  EXPECT_EQ(bar->value(), 10);
  QTest::mouseClick(Find<QLabel>("img_healthcollapse"), Qt::LeftButton);
  EXPECT_FALSE(health->Expanded());
  test::SelectRow(Drives(), 1);  // showing a drive collapses every panel
  EXPECT_FALSE(Find<TStatusExpanderPanel>("pn_temp")->Expanded());
  // Showing a drive also puts the Overview page back in front.
  EXPECT_EQ(Find<QTabWidget>("pager_smart")->currentIndex(), 0);
}

// Runs what was posted meanwhile; 1 unless it ended the program's event loops.
int RunPostedEvents() {
  QEventLoop loop;
  // The timer's context is the loop, so the lambda cannot outlive it. QEventLoop::exec returns the
  // code passed to exit.
  QTimer::singleShot(0, &loop, [&loop] { loop.exit(1); });
  return loop.exec();
}

TEST_F(MainWindow, ServiceGoneDuringShowDriveAndRefresh) {
  Tfmsmartmon& window = Open();
  window.show();
  const QString shownStatus = Find<QLabel>("lb_statushealth")->text();
  ASSERT_EQ(env_.service.Stop(), 0);
  // The service is stopped, so showing row 3 fails. The window then has no current drive and an
  // empty table that keeps its 8 columns, and the status label keeps its old text.
  test::SelectRow(Drives(), 3);  // its figures can no longer be read
  EXPECT_EQ(window.CurrentItem(), nullptr);
  EXPECT_EQ(Attributes().rowCount(), 0);
  EXPECT_EQ(Attributes().columnCount(), 8);
  EXPECT_EQ(Find<QLabel>("lb_statushealth")->text(), shownStatus);
  Click("btn_smart");
  // Refreshing without the service reports once and empties the list, the jump-list tasks, the
  // entry file and the overlay.
  EXPECT_EQ(
      messages_,
      (std::vector<std::string>{"Error: Connection to Kalvex Service could not be established!"}));
  EXPECT_EQ(Drives()->model()->rowCount(), 0);
  EXPECT_TRUE(window.JumpList().Tasks().empty());
  EXPECT_EQ(window.OverlayIcon().OverlayIndex(), 0);
  EXPECT_EQ(test::ReadTextFile(TJumpList::EntryFile()).find("task0"), std::string::npos);
  // The window stays open with its empty list: no "no drives" message, no end.
  EXPECT_EQ(RunPostedEvents(), 1);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(MainWindow, NoServiceAtStartReportsBothMessages) {
  ASSERT_EQ(env_.service.Stop(), 0);
  Tfmsmartmon& window = Open();
  window.show();
  // With no service from the start, both errors are reported in this order.
  EXPECT_EQ(messages_, (std::vector<std::string>{
                           "Error: Connection to Kalvex Service could not be established!",
                           "Error: No S.M.A.R.T capable drives were found!"}));
  EXPECT_EQ(Drives()->model()->rowCount(), 0);
}

TEST_F(MainWindow, ServiceTextsAreShownAsPlainText) {
  Open();
  // These four labels show texts from the service, so each must be in plain-text format.
  for (const char* name :
       {"lb_statushealth", "lb_healthdetails", "lb_description", "lb_temperaturedetails"}) {
    EXPECT_EQ(Find<QLabel>(name)->textFormat(), Qt::PlainText) << name;
  }
}

}  // namespace
}  // namespace kalvex
