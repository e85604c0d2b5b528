// The borderless form's header operations, size locking and frame across state changes.

#include "forms/borderless_form.h"

#include <gtest/gtest.h>

#include <QResizeEvent>

namespace kalvex {
namespace {

bool HasFrameFlags(const QWidget& form) {
  return (form.windowFlags() & TZtBorderlessForm::CreateParams()) ==
         TZtBorderlessForm::CreateParams();
}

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

TEST(TZtBorderlessForm, MoveAndResizeStartOnlyInTheNormalState) {
  for (Qt::WindowState state : {Qt::WindowMaximized, Qt::WindowMinimized}) {
    TZtBorderlessForm form;
    form.setWindowState(state);
    form.show();
    EXPECT_FALSE(form.PerformMoveForm()) << state;
    EXPECT_FALSE(form.PerformResizeForm(Qt::RightEdge)) << state;
    EXPECT_EQ(form.windowState(), state);
  }
}

TEST(TZtBorderlessForm, LockedSizeSurvivesResizeAttempts) {
  TZtBorderlessForm form;
  form.resize(320, 240);
  form.show();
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
  form.resize(400, 260);
  EXPECT_EQ(form.size(), QSize(400, 260));
}

TEST(TZtBorderlessForm, StateChangeRepairsALostFrameFlag) {
  TZtBorderlessForm form;
  form.show();
  form.setWindowFlag(Qt::WindowMaximizeButtonHint, false);
  form.show();
  ASSERT_FALSE(HasFrameFlags(form));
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
    EXPECT_EQ(TZtBorderlessForm::FrameEdgesAt(size, c.pos, 5), c.edges) << c.pos.x() << "," << c.pos.y();
  }
}

TEST(TZtBorderlessForm, ShowInTaskBarKeepsATaskbarWindowWhateverTheValue) {
  for (bool value : {true, false}) {
    TZtBorderlessForm form;
    form.setWindowFlag(Qt::Tool, true);
    form.SetShowInTaskBar(value);
    EXPECT_NE(form.windowFlags() & Qt::WindowType_Mask, Qt::Tool) << value;
    EXPECT_TRUE(form.testAttribute(Qt::WA_WState_Created)) << value;
  }
}

}  // namespace
}  // namespace kalvex
