// The reboot prompt: placement, the reminder, "Nicht mehr erinnern" and the restart.

#include "forms/reboot_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <vector>

#include "forms/html_label.h"
#include "forms/plain_label.h"
#include "platform/system/system_shutdown.h"

namespace kalvex {
namespace {

class RecordingRestart : public SystemRestart {
 public:
  bool Restart() override {
    ++calls;
    return true;
  }
  int calls = 0;
};

class RebootTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingRestart> restart = std::make_shared<RecordingRestart>();
  // The restart object is declared above the form, so it is built first and the form is handed a
  // live pointer.
  Tfrmreboot form{restart};
};

// Worked example: work area {0,0,1920,1040} with a 455x272 frame gives x = 0+1920-455-10 = 1455
// and y = 0+1040-272-10 = 758. A work area starting at y 27 with height 1013 also ends at 1040, so
// it lands on the same point. The second-monitor case gives x = 1920+1280-455-10 = 2735 and y =
// 984-272-10 = 702.
TEST(Tfrmreboot, PlacedTenPixelsFromTheWorkAreasBottomRightCorner) {
  struct Case {
    QRect workArea;
    QSize frame;
    QPoint at;
  };
  for (const Case& c : {Case{{0, 0, 1920, 1040}, {455, 272}, {1455, 758}},
                        Case{{0, 27, 1920, 1013}, {455, 272}, {1455, 758}},
                        Case{{1920, 0, 1280, 984}, {455, 272}, {2735, 702}}}) {
    EXPECT_EQ(Tfrmreboot::PlacementIn(c.workArea, c.frame), c.at);
  }
}

TEST_F(RebootTest, ShowingPlacesTheFormInTheScreensWorkArea) {
  form.ShowReboot();
  ASSERT_TRUE(form.isVisible());
  // The expected point uses the frame size, including decorations, and the available geometry of
  // the form's own screen.
  EXPECT_EQ(form.pos(), Tfrmreboot::PlacementIn(form.screen()->availableGeometry(),
                                                form.frameGeometry().size()));
}

// Once the box is ticked, both overloads of ShowReboot stay hidden. Hiding with the box ticked
// also leaves the reminder timer unarmed.
TEST_F(RebootTest, TickedBoxKeepsThePromptAwayForGood) {
  form.chk1->setChecked(true);
  form.ShowReboot();
  EXPECT_FALSE(form.isVisible());
  form.ShowReboot("Titel", "Text");
  EXPECT_FALSE(form.isVisible());
  form.chk1->setChecked(false);
  form.ShowReboot();
  ASSERT_TRUE(form.isVisible());
  form.chk1->setChecked(true);
  form.btn2->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.tmr1->isActive());
}

TEST_F(RebootTest, HidingArmsTheFifteenMinuteReminder) {
  form.ShowReboot();
  form.btn2->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(form.tmr1->isActive());
  // 900000 ms is the fifteen minutes in the test name.
  EXPECT_EQ(form.tmr1->interval(), 900000);
  form.tmr1->setInterval(0);  // the reminder comes due now, through the timer itself
  QEventLoop loop;
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a bound only; the tick quits first
  // The connection is queued, so the loop quits only after the timeout emission has run the form's
  // own handler, which shows the form again.
  QObject::connect(form.tmr1, &QTimer::timeout, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  loop.exec();
  EXPECT_TRUE(form.isVisible());
  // After firing once, the reminder is no longer active.
  EXPECT_FALSE(form.tmr1->isActive());
}

// The restart button asks the restart object exactly once and leaves the prompt on screen.
TEST_F(RebootTest, RestartAsksTheSystemToRestart) {
  form.ShowReboot();
  form.btn1->click();
  EXPECT_EQ(restart->calls, 1);
  EXPECT_TRUE(form.isVisible());
}

// Return presses the focused button, else the default one; the prompt opens with
// the focus on the default button.
TEST_F(RebootTest, ReturnPressesTheDefaultButton) {
  struct Case {
    const char* focus;
    int key;
    int restarts;
    bool visible;
  };
  for (const Case& c : {Case{"opened", Qt::Key_Return, 1, true},
                        Case{"opened", Qt::Key_Enter, 1, true},
                        Case{"chk1", Qt::Key_Return, 1, true},
                        Case{"lbl_Title", Qt::Key_Return, 1, true},
                        Case{"btn2", Qt::Key_Return, 0, false}}) {
    // Each case gets a new prompt so the focus starts fresh. The shared restart counter is reset,
    // because every prompt reports to the same object.
    Tfrmreboot prompt(restart);
    restart->calls = 0;
    prompt.ShowReboot();
    prompt.activateWindow();
    // Key clicks only reach the intended widget once the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&prompt));
    if (std::string(c.focus) == "opened") {
      EXPECT_EQ(QApplication::focusWidget(), prompt.btn1);
    } else {
      prompt.findChild<QWidget*>(c.focus)->setFocus();
    }
    // If no widget holds the focus, the key goes to the prompt itself.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &prompt;
    QTest::keyClick(target, static_cast<Qt::Key>(c.key));
    EXPECT_EQ(restart->calls, c.restarts) << c.focus;
    EXPECT_EQ(prompt.isVisible(), c.visible) << c.focus;
  }
}

TEST_F(RebootTest, FullOverloadSetsTextsAndReplacesTheClickHandlers) {
  int ok = 0;
  int cancel = 0;
  // Passing false for the check box hides it. Passing handlers replaces the buttons' own actions,
  // so neither a restart nor a hide nor the reminder follows.
  form.ShowReboot("Neustart", "<b>Titel</b>", "Absatz", false, "Los", "Später", [&] { ++ok; },
                  [&] { ++cancel; });
  EXPECT_EQ(form.windowTitle(), "Neustart");
  EXPECT_TRUE(form.chk1->isHidden());
  EXPECT_EQ(form.btn1->text(), "Los");
  EXPECT_EQ(form.btn2->text(), QString::fromUtf8("Später"));
  EXPECT_EQ(form.lbl_Title->HTML(), "<b>Titel</b>");
  EXPECT_EQ(form.lbl_Text->text(), "Absatz");
  form.btn1->click();
  form.btn2->click();
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(cancel, 1);
  EXPECT_EQ(restart->calls, 0);
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.tmr1->isActive());
}

// Without handlers, btn2 keeps its own behaviour: it hides the prompt and arms the reminder.
TEST_F(RebootTest, WithoutHandlersTheButtonsKeepTheirOwn) {
  form.ShowReboot("Neustart", "Titel", "Text", true, "Ja", "Nein");
  EXPECT_FALSE(form.chk1->isHidden());
  form.btn2->click();
  EXPECT_TRUE(form.tmr1->isActive());
}

}  // namespace
}  // namespace kalvex
