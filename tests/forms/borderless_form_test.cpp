// The borderless form's header operations, size locking and frame across state changes.

#include "forms/borderless_form.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QResizeEvent>
#include <QTest>
#include <QToolButton>
#include <vector>

#include "recording_gestures.h"

namespace kalvex {
namespace {

// True only when every bit of CreateParams() is set on the form; extra flags on the form don't
// matter, because the mask keeps just those bits before comparing.
bool HasFrameFlags(const QWidget& form) {
  return (form.windowFlags() & TZtBorderlessForm::CreateParams()) ==
         TZtBorderlessForm::CreateParams();
}

// A double click on the header maximises only from the normal state; from maximised or minimised
// it goes back to the normal state. Streaming c.before names the case that failed.
TEST(TZtBorderlessForm, DoubleClickOnTheHeaderMaximisesOrRestores) {
  struct Case {
    Qt::WindowState before;
    Qt::WindowState after;
  };
  for (const Case& c : {Case{Qt::WindowNoState, Qt::WindowMaximized},
                        Case{Qt::WindowMaximized, Qt::WindowNoState},
                        Case{Qt::WindowMinimized, Qt::WindowNoState}}) {
    TZtBorderlessForm form;
    form.resize(300, 200);
    form.setWindowState(c.before);
    form.show();
    form.PerformDoubleClickHeader();
    EXPECT_EQ(form.windowState(), c.after) << c.before;
  }
}

using RecordingForm = test::RecordingGestures<TZtBorderlessForm>;

// Outside the normal state, both gestures answer false, record nothing and leave the window state
// as it was.
TEST(TZtBorderlessForm, MoveAndResizeStartOnlyInTheNormalState) {
  for (Qt::WindowState state : {Qt::WindowNoState, Qt::WindowMaximized, Qt::WindowMinimized}) {
    RecordingForm form;
    form.resize(300, 200);
    form.setWindowState(state);
    form.show();
    const bool normal = state == Qt::WindowNoState;
    EXPECT_EQ(form.PerformMoveForm(), normal) << state;
    EXPECT_EQ(form.PerformResizeForm(Qt::RightEdge), normal) << state;
    // Each gesture that starts is expected to be recorded exactly once.
    EXPECT_EQ(form.moves, normal ? 1 : 0) << state;
    EXPECT_EQ(form.resizes.size(), normal ? 1u : 0u) << state;
    EXPECT_EQ(form.windowState(), state);
  }
}

// A control that takes every press, as lists and headers do.
class PressTaker : public QWidget {
 public:
  using QWidget::QWidget;
  // Counts the presses that reached this widget.
  int presses = 0;

 protected:
  // Accepting stops the press from travelling on to the parent, so the form can resize only if it
  // acts before the press gets here.
  void mousePressEvent(QMouseEvent* event) override {
    ++presses;
    event->accept();
  }
};

// Presses within the sizing border resize the window even over a control that
// fills it; elsewhere the control gets them.
TEST(TZtBorderlessForm, PressesOnTheBorderResizeBeforeControlsTakeThem) {
  struct Case {
    QPoint at;
    Qt::Edges edges;
  };
  // In the 300 by 200 form, points one or two pixels from a side lie in the sizing border, (299,
  // 199) is the bottom-right corner with two edges, and (150, 100) is the middle with no edge.
  for (const Case& c : {Case{{1, 100}, Qt::LeftEdge}, Case{{298, 100}, Qt::RightEdge},
                        Case{{150, 0}, Qt::TopEdge}, Case{{150, 197}, Qt::BottomEdge},
                        Case{{299, 199}, Qt::RightEdge | Qt::BottomEdge}, Case{{150, 100}, {}}}) {
    RecordingForm form;
    form.resize(300, 200);
    // Both PressTakers fill the whole form, so every tested point lies over the nested control,
    // which would take any press the form lets through.
    auto* inner = new PressTaker(&form);
    auto* control = new PressTaker(inner);
    inner->setGeometry(0, 0, 300, 200);
    control->setGeometry(0, 0, 300, 200);
    form.show();
    // Mouse events go to the real window only once it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mousePress(control, Qt::LeftButton, {}, c.at);
    // An empty edge set marks the middle case, where the control should get the press.
    const bool border = c.edges != Qt::Edges();
    EXPECT_EQ(form.resizes, border ? std::vector<Qt::Edges>{c.edges} : std::vector<Qt::Edges>{})
        << c.at.x() << "," << c.at.y();
    EXPECT_EQ(control->presses, border ? 0 : 1) << c.at.x() << "," << c.at.y();
    QTest::mouseRelease(control, Qt::LeftButton, {}, c.at);
    // Clears the left-button result so the right-button press is checked alone.
    form.resizes.clear();
    QTest::mousePress(control, Qt::RightButton, {}, c.at);  // only the left button resizes
    EXPECT_TRUE(form.resizes.empty());
    QTest::mouseRelease(control, Qt::RightButton, {}, c.at);
  }
}

// A button in the corner, as the header's close button: a press anywhere on it,
// also within the sizing border, is the button's.
TEST(TZtBorderlessForm, ButtonsAtTheEdgeKeepTheirPresses) {
  // These points are in the close button's coordinates. (19, 0) is the form's top-right corner at
  // (299, 0), inside the sizing border, yet the button still has to take the click.
  for (const QPoint& at : {QPoint(19, 0), QPoint(19, 10), QPoint(10, 0), QPoint(10, 10)}) {
    RecordingForm form;
    form.resize(300, 200);
    auto* header = new PressTaker(&form);
    header->setGeometry(0, 0, 300, 40);
    // The button covers form pixels x 280 to 299 and y 0 to 19.
    auto* close = new QToolButton(header);
    close->setGeometry(280, 0, 20, 20);
    int clicks = 0;
    QObject::connect(close, &QToolButton::clicked, [&clicks] { ++clicks; });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(close, Qt::LeftButton, {}, at);
    EXPECT_EQ(clicks, 1) << at.x() << "," << at.y();
    EXPECT_TRUE(form.resizes.empty()) << at.x() << "," << at.y();
    // At (279, 0) the header sits just left of the button on the top row, so only a top-edge
    // resize is expected.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(279, 0));  // beside it: the border
    EXPECT_EQ(form.resizes, std::vector<Qt::Edges>{Qt::TopEdge});
  }
}

TEST(TZtBorderlessForm, LockedSizeSurvivesResizeAttempts) {
  TZtBorderlessForm form;
  form.resize(320, 240);
  form.show();
  // After the lock, neither growing nor shrinking changes the size, and a bottom-edge gesture is
  // refused.
  form.LockFormSizing();
  form.resize(800, 600);
  EXPECT_EQ(form.size(), QSize(320, 240));
  form.resize(10, 10);
  EXPECT_EQ(form.size(), QSize(320, 240));
  EXPECT_FALSE(form.PerformResizeForm(Qt::BottomEdge));
}

TEST(TZtBorderlessForm, MinimumSizeFollowsTheCurrentSize) {
  TZtBorderlessForm form;
  form.resize(320, 240);
  // Sets the minimum to 320 by 240, so resizing to 100 by 100 is clamped back up, while 500 by 400
  // is accepted.
  form.SetMinSizeToCurrentSize();
  form.resize(100, 100);
  EXPECT_EQ(form.size(), QSize(320, 240));
  form.resize(500, 400);
  EXPECT_EQ(form.size(), QSize(500, 400));
}

TEST(TZtBorderlessForm, MaximiseAndRestoreKeepTheFrameAndTheSizing) {
  TZtBorderlessForm form;
  form.resize(300, 200);
  form.show();
  form.showMaximized();
  EXPECT_TRUE(HasFrameFlags(form));
  form.showNormal();
  EXPECT_TRUE(HasFrameFlags(form));
  EXPECT_TRUE(form.isVisible());
  // After the restore, resizing must still work.
  form.resize(400, 260);
  EXPECT_EQ(form.size(), QSize(400, 260));
}

TEST(TZtBorderlessForm, StateChangeRepairsALostFrameFlag) {
  TZtBorderlessForm form;
  form.show();
  // Changing window flags hides a visible Qt window, so the form is shown again. The ASSERT proves
  // the maximise hint is one of the CreateParams flags.
  form.setWindowFlag(Qt::WindowMaximizeButtonHint, false);
  form.show();
  ASSERT_FALSE(HasFrameFlags(form));
  // The state change has to restore the lost flag while keeping the form visible and maximised.
  form.showMaximized();
  EXPECT_TRUE(HasFrameFlags(form));
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
}

TEST(TZtBorderlessForm, FrameEdgesLieWithinTheBorder) {
  struct Case {
    QPoint pos;
    Qt::Edges edges;
  };
  const QSize size(200, 100);
  for (const Case& c : {Case{{100, 50}, {}}, Case{{0, 50}, Qt::LeftEdge},
                        Case{{199, 50}, Qt::RightEdge}, Case{{195, 50}, Qt::RightEdge},
                        Case{{194, 50}, {}}, Case{{100, 0}, Qt::TopEdge},
                        Case{{2, 98}, Qt::LeftEdge | Qt::BottomEdge},
                        Case{{199, 0}, Qt::RightEdge | Qt::TopEdge}}) {
    // With border 5 on a 200 by 100 size, the right edge covers x 195 to 199 (200 − 5 = 195), so x
    // 194 has no edge. (2, 98) lies within 5 of both left and bottom, so it gives both edges.
    EXPECT_EQ(TZtBorderlessForm::FrameEdgesAt(size, c.pos, 5), c.edges) << c.pos.x() << "," << c.pos.y();
  }
}

TEST(TZtBorderlessForm, ShowInTaskBarKeepsATaskbarWindowWhateverTheValue) {
  for (bool value : {true, false}) {
    TZtBorderlessForm form;
    // Makes the form a Tool window first, so the test shows SetShowInTaskBar replacing that type
    // for both true and false.
    form.setWindowFlag(Qt::Tool, true);
    form.SetShowInTaskBar(value);
    // WindowType_Mask keeps only the window-type bits, so other flags don't affect the comparison.
    EXPECT_NE(form.windowFlags() & Qt::WindowType_Mask, Qt::Tool) << value;
    EXPECT_TRUE(form.testAttribute(Qt::WA_WState_Created)) << value;
  }
}

}  // namespace
}  // namespace kalvex
