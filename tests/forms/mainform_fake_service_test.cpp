// The main window against a scripted service: failures in the middle of showing a
// drive are reported and leave the window up, and service texts stay text.

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QLabel>
#include <QTest>

#include "desktop/drive_list_model.h"
#include "desktop/event_wait.h"
#include "desktop/help_file.h"
#include "forms/wrapped_ellipsis_label.h"
#include "mainform_fixture.h"
#include "recording_gestures.h"
#include "tests/desktop/attribute_fake_svc.h"

namespace kalvex {
namespace {

using test::FakeAttribute;

// Fixture that runs the main window against a scripted attribute service, which is installed for
// as long as the fixture lives. Every message box the window would show is recorded in messages_
// as "caption: text", so tests can count the reports and compare them.
class MainWindowOnFake : public ::testing::Test {
 protected:
  // Scripts two drives, numbered 0 and 2, and two attributes. Drive 0's model, the first
  // attribute's name and its description carry HTML markup and an entity, so tests can check that
  // they are shown literally.
  MainWindowOnFake() {
    service_.drives[0] = {
        "<b>Model</b> &amp; <i>markup</i>", "1", "S0", "C ", 0.3, 1.0, 30, 1 << 30};
    service_.drives[2] = {"Second", "1", "S2", "", 1.0, 1.0, 30, 1 << 20};
    // The two attribute rows have IDs 1 and 5. The last field is the description that
    // lb_description shows for the selected row, as ServiceTextsWithMarkupStayText expects.
    service_.attributes = {{"1", "<u>Raw Read</u>", "100", "99", "6", "0", "11", "1", "<b>why</b>"},
                           {"5", "Reallocated", "100", "100", "10", "3", "51", "1", "sectors"}};
  }
  // Builds the services the window gets. Messages go to messages_, processes start through a real
  // POSIX starter, the general settings dialog does nothing, and help goes to the given opener,
  // which may be null.
  Tfmsmartmon::TServices Services(Tfmsmartmon::THelpOpener help = nullptr) {
    Tfmsmartmon::TServices services;
    services.Message = [this](const QString& text, const QString& caption, QMessageBox::Icon) {
      messages_.push_back((caption + ": " + text).toStdString());
    };
    services.Starter = std::make_shared<PosixProcessStarter>();
    services.GeneralSettings = [] {};
    services.OpenHelp = std::move(help);
    return services;
  }
  // Constructing the window already rebuilds the drive list and shows the first drive, so any
  // start-up report is in messages_ when this returns.
  std::unique_ptr<Tfmsmartmon> Open(Tfmsmartmon::THelpOpener help = nullptr) {
    return std::make_unique<Tfmsmartmon>(Services(std::move(help)));
  }

  // Members are constructed in declaration order and destroyed in reverse. The scratch folders and
  // settings therefore exist before the fake service and outlive it.
  test::MainWindowEnvironment env_;
  test::FakeAttributeService service_;
  // Refers to service_ and so must be declared after it.
  test::ScopedFakeAttributeService fake_{service_};
  std::vector<std::string> messages_;
};

TEST_F(MainWindowOnFake, FailedAttributeReadIsReportedAndTheRowsMadeSoFarStay) {
  // The attribute read is scripted to fail at index 1. Start-up must report exactly one error with
  // the window's caption, yet still end with a drive current and two rows in the table.
  service_.failAttributeAt = 1;
  auto window = Open();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("TELMORA KALVEX: ", 0), 0u) << messages_[0];
  EXPECT_EQ(test::Find<QTreeView>(*window, "lv_smart")->model()->rowCount(), 2);
  EXPECT_NE(window->CurrentItem(), nullptr);
  EXPECT_EQ(test::Find<QLabel>(*window, "lb_statushealth")->text(), "Critical (30 %)");
  // Row 1 holds drive 2, since the scripted drives are numbered 0 and 2. Switching to it shows
  // that the earlier failure left the window usable.
  test::SelectRow(test::Find<QTreeView>(*window, "lv_drives"), 1);  // the window still works
  EXPECT_EQ(window->CurrentItem()->Number(), 2);
}

TEST_F(MainWindowOnFake, ServiceGoneWhileShowingADriveIsReported) {
  auto window = Open();
  ASSERT_TRUE(messages_.empty());
  // Start-up succeeded without messages. From now on the IsNewDrive call fails with
  // RPC_E_DISCONNECTED, so showing row 1 stops early with one report and leaves the attribute
  // table empty.
  service_.failures["IsNewDrive"] = RPC_E_DISCONNECTED;
  test::SelectRow(test::Find<QTreeView>(*window, "lv_drives"), 1);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(test::Find<QTreeView>(*window, "lv_smart")->model()->rowCount(), 0);
}

TEST_F(MainWindowOnFake, ServiceTextsWithMarkupStayText) {
  auto window = Open();
  // The drive list cell, the jump-list task name and the description keep the service's strings
  // verbatim, entity included, so nothing was parsed as rich text.
  const QModelIndex model = test::Find<QTreeView>(*window, "lv_drives")->model()->index(0, 0);
  EXPECT_EQ(model.data().toString(), "<b>Model</b> &amp; <i>markup</i>");
  EXPECT_EQ(window->JumpList().Tasks()[0].DisplayName,
            "Status of \"<b>Model</b> &amp; <i>markup</i>\"");
  auto* description = test::Find<QLabel>(*window, "lb_description");
  EXPECT_EQ(description->text(), "<b>why</b>");
  // QLabel's default Qt::AutoText would render the tags, so each service-text label must be
  // switched to plain text.
  EXPECT_EQ(description->textFormat(), Qt::PlainText);
  auto* details = test::Find<QLabel>(*window, "lb_healthdetails");
  EXPECT_EQ(details->textFormat(), Qt::PlainText);
  // Finding a known sentence shows that the details label was filled while it was in plain-text
  // format.
  EXPECT_NE(details->text().indexOf("Some sectors are damaged"), -1);
}

}  // namespace
}  // namespace kalvex

namespace kalvex {
namespace {

TEST(WrappedEllipsisLabel, WrapsWordsAndElidesWhatDoesNotFit) {
  TWrappedEllipsisLabel label;
  label.setText("one two three four five six seven eight nine ten eleven twelve");
  const QFontMetrics metrics(label.font());
  // The width fits roughly three short words, so the twelve words must wrap onto more than two
  // lines.
  const int width = metrics.horizontalAdvance("one two three ");
  // With room for 100 lines nothing is cut. Joining the lines with spaces and simplifying gives
  // back the text, so wrapping only splits at whitespace and drops no word.
  const QStringList all = label.VisibleLines(width, 100 * metrics.lineSpacing());
  EXPECT_GT(all.size(), 2);
  EXPECT_EQ(all.join(' ').simplified(), label.text());
  // With room for two lines the first line is unchanged, and the second ends in U+2026, the
  // horizontal ellipsis, to mark the cut.
  const QStringList two = label.VisibleLines(width, 2 * metrics.lineSpacing());
  ASSERT_EQ(two.size(), 2);
  EXPECT_EQ(two[0], all[0]);
  EXPECT_TRUE(two[1].endsWith(QChar(0x2026))) << two[1].toStdString();
  // Text that fits comes back as one line with no ellipsis.
  label.setText("short");
  EXPECT_EQ(label.VisibleLines(width, 2 * metrics.lineSpacing()), QStringList{"short"});
}

}  // namespace
}  // namespace kalvex

namespace kalvex {
namespace {

TEST_F(MainWindowOnFake, RefreshAndSelectionDuringARebuildAreIgnored) {
  auto window = Open();
  QToolButton* refresh = test::Find<QToolButton>(*window, "btn_smart");
  QTreeView* drives = test::Find<QTreeView>(*window, "lv_drives");
  int nested = 0;
  // The sleep hook runs each time a client waits for the service during the rebuild. From there it
  // clicks refresh again and selects a drive, acting like a user in mid-rebuild.
  SetSleepForTesting([&](uint32_t) {  // a client waits for the service: the user acts
    ++nested;
    refresh->click();
    // The list may still be empty at this point of the rebuild, so a row is selected only if one
    // exists.
    if (drives->model()->rowCount() > 0) test::SelectRow(drives, 0);
  });
  service_.drive0Selected = false;
  // Three not-ready answers make the hook fire exactly three times. If a nested click had started
  // another rebuild, the waits would repeat and nested would exceed 3.
  service_.notReadyAfterDrive0 = 3;  // the client after drive 0 waits three times
  refresh->click();
  // Cleared before the checks so that later waits no longer click.
  SetSleepForTesting(nullptr);
  EXPECT_EQ(nested, 3);
  ASSERT_EQ(drives->model()->rowCount(), 2);
  ASSERT_NE(window->CurrentItem(), nullptr);
  EXPECT_EQ(window->CurrentItem()->Number(), 0);  // the first drive is shown after the rebuild
  // Two rows, two tasks and drive 0 current mean that the ignored nested actions left neither
  // duplicates nor a different selection.
  EXPECT_EQ(window->JumpList().Tasks().size(), 2u);
}

}  // namespace
}  // namespace kalvex

namespace kalvex {
namespace {

// Showing a drive selects its first attribute; a description that cannot be read
// then is ignored. A row the user selects later still reports it.
TEST_F(MainWindowOnFake, ErrorWhileSelectingTheFirstAttributeIsIgnored) {
  // Every description read fails. The automatic selection of the first attribute at start-up
  // swallows that error, while the later manual selection of row 1 raises exactly one message.
  service_.failDescriptions = true;
  auto window = Open();
  EXPECT_TRUE(messages_.empty());
  QTreeView* attributes = test::Find<QTreeView>(*window, "lv_smart");
  ASSERT_EQ(attributes->model()->rowCount(), 2);
  EXPECT_EQ(attributes->selectionModel()->selectedRows().value(0).row(), 0);
  EXPECT_EQ(test::Find<QLabel>(*window, "lb_description")->text(), "");
  test::SelectRow(attributes, 1);
  EXPECT_EQ(messages_.size(), 1u);
}

// A refused switch leaves the button as the service reports the Remote Monitor.
TEST_F(MainWindowOnFake, RefusedRemoteSwitchShowsTheServicesState) {
  // Runs once with the Remote Monitor off and once with it on. Every switch is refused with
  // E_ACCESSDENIED.
  for (bool active : {false, true}) {
    service_.webActive = active;
    service_.failures["ActivateWebInterface"] = E_ACCESSDENIED;
    auto window = Open();
    // Drops any start-up messages, so only the report about the click is counted.
    messages_.clear();
    auto* button = test::Find<QToolButton>(*window, "btn_remote");
    ASSERT_EQ(button->isChecked(), active);
    button->click();
    // After the refused click the button is set back to the service's state instead of staying
    // toggled, and the service state itself is unchanged.
    EXPECT_EQ(button->isChecked(), active) << active;
    EXPECT_EQ(service_.webActive, active) << active;
    EXPECT_EQ(messages_.size(), 1u) << active;
  }
}

// The opener reports after the click: a failure is told, a success is not, and a
// report that comes after the window has gone is dropped.
TEST_F(MainWindowOnFake, HelpThatCannotBeOpenedSaysSo) {
  // The opener keeps each file and its completion callback instead of calling it, so the test
  // decides when and how each request ends.
  std::vector<std::pair<std::string, THelpOpened>> pending;
  auto window = Open([&](const std::string& file, THelpOpened done) {
    pending.emplace_back(file, std::move(done));
  });
  QToolButton* help = test::Find<QToolButton>(*window, "AdvToolBarButton5");
  for (int i = 0; i < 3; ++i) help->click();
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(pending[0].first, window->HelpFile());
  EXPECT_TRUE(messages_.empty());  // nothing until the opener has ended
  // Completing out of order: the failure gives one "Help" message naming the file, and the success
  // gives none.
  pending[0].second(false);
  pending[1].second(true);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Help: " + HelpNotOpenedText(window->HelpFile()));
  EXPECT_NE(messages_[0].find(window->HelpFile()), std::string::npos);
  // The window is destroyed before the third request ends. Its late failure must add no message.
  window.reset();
  pending[2].second(false);
  EXPECT_EQ(messages_.size(), 1u);
}

using GestureWindow = test::RecordingGestures<Tfmsmartmon>;

// The header moves the window, except on the sizing border, where it resizes it as
// the drive list does at the sides.
TEST_F(MainWindowOnFake, SizingBorderResizesOverTheHeaderAndTheList) {
  // Each case names the pressed control, where to press, the resize edges expected and the number
  // of moves expected.
  struct Case {
    const char* control;
    bool atLeft, atTop;
    Qt::Edges edges;
    int moves;
  };
  for (const Case& c : {Case{"pn_header", false, true, Qt::TopEdge, 0},
                        Case{"pn_header", false, false, {}, 1},
                        Case{"pn_header", true, false, Qt::LeftEdge, 0},
                        Case{"lv_drives", true, false, Qt::LeftEdge, 0}}) {
    // A fresh recording window per case means the recorded gestures come from this press alone.
    GestureWindow window(Services());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* control = test::Find<QWidget>(window, c.control);
    // A scroll area such as the drive list receives mouse events on its viewport, so the press
    // goes there.
    if (auto* list = qobject_cast<QAbstractScrollArea*>(control)) control = list->viewport();
    // x is 1 at the left border and 400 otherwise; y is 0 on the top border, or 30 below the
    // control's top. For example, the second case presses at (400, header top + 30), which is
    // inside the header, so one move and no resize.
    const QPoint inWindow(c.atLeft ? 1 : 400, c.atTop ? 0 : control->mapTo(&window, QPoint(0, 0)).y() + 30);
    const QPoint at = control->mapFrom(&window, inWindow);
    QTest::mousePress(control, Qt::LeftButton, {}, at);
    QTest::mouseRelease(control, Qt::LeftButton, {}, at);
    // Empty edges mean that no resize may be recorded at all.
    EXPECT_EQ(window.resizes, c.edges != Qt::Edges() ? std::vector<Qt::Edges>{c.edges}
                                                     : std::vector<Qt::Edges>{})
        << c.control << " " << inWindow.x() << "," << inWindow.y();
    EXPECT_EQ(window.moves, c.moves) << c.control << " " << inWindow.x() << "," << inWindow.y();
  }
}

}  // namespace
}  // namespace kalvex
