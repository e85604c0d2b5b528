// The splash screen: one at a time, its picture by language, and its minimum time on screen.

#include "forms/splash_form.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include "forms/alpha_animator.h"
#include "forms/vesk_label.h"
#include "forms_test_support.h"

namespace kalvex {
namespace {

// Every tick read moves the clock on, as the fades loop until time has passed.
class SplashTest : public ::testing::Test {
 protected:
  // Each read of the fake tick count advances it by 50 ms. Without that step, the splash's wait
  // loops would never see time pass.
  SplashTest() { ticks.step = 50; }
  // Closing any splash that is still open, then running deferred deletes, makes sure every test
  // starts with no splash form alive.
  void TearDown() override {
    CloseSplash();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Wraps the splash's close handler to note the tick count read last before it.
  void NoteCloseTick() {
    TfrmSplash* splash = SplashForm();
    // The previous handler is captured by value, so the splash still runs its own close logic
    // after the tick is noted.
    splash->OnClose = [this, previous = splash->OnClose](QObject* sender, TCloseAction& action) {
      closedAt = ticks.lastRead;
      previous(sender, action);
    };
  }

  ScopedProgramFolder folder;
  ScopedFakeTicks ticks;
  uint32_t closedAt = 0;
};

TEST_F(SplashTest, ASecondShowDoesNothingAndAfterCloseANewOneOpens) {
  ShowSplash("EN", "");
  QPointer<TfrmSplash> first = SplashForm();
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->isVisible());
  // The second show is ignored, so the first splash keeps its language and the default picture
  // name it got for an empty image.
  ShowSplash("DE", "Other.png");
  EXPECT_EQ(SplashForm(), first.data());
  EXPECT_EQ(first->FImage, "Splash.png");
  EXPECT_EQ(first->FLanguage, "EN");
  // Moving the clock 5000 ms past the show lets CloseSplash close at once instead of waiting for
  // the minimum time.
  ticks.now += 5000;
  CloseSplash();
  EXPECT_EQ(SplashForm(), nullptr);
  // The QPointer only turns null once the deferred delete has actually run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first);  // it freed itself on close
  ShowSplash("EN", "");
  EXPECT_NE(SplashForm(), nullptr);
}

// A picture that is missing or does not load leaves the design size.
TEST_F(SplashTest, PictureOfTheLanguageFolderWinsOverTheSharedOne) {
  folder.AddPicture("Splash.png", {300, 150}, Qt::blue);
  folder.AddPicture("DE/Splash.png", {200, 100}, Qt::red);
  folder.AddPicture("Other.png", {320, 160}, Qt::green);
  folder.AddFile("Broken.png", "no picture");
  struct Case {
    std::string lang;
    std::string image;
    QSize size;
  };
  // DE with no image uses DE/Splash.png (200x100). EN has no folder of its own, so it falls back
  // to the shared Splash.png (300x150). A named Other.png wins even for DE. A missing or broken
  // file keeps the 464x308 design size.
  for (const Case& c : {Case{"DE", "", {200, 100}}, Case{"EN", "", {300, 150}},
                        Case{"DE", "Other.png", {320, 160}}, Case{"FR", "Missing.png", {464, 308}},
                        Case{"EN", "Broken.png", {464, 308}}}) {
    ShowSplash(c.lang, c.image);
    ASSERT_NE(SplashForm(), nullptr);
    EXPECT_EQ(SplashForm()->size(), c.size) << c.lang << " " << c.image;
    ticks.now += 5000;
    CloseSplash();
  }
}

TEST_F(SplashTest, AnchoredControlsKeepTheirDistanceToTheBottomRightCorner) {
  // This picture is 100 wider and 50 taller than the 464x308 design size, so controls anchored
  // bottom-right move by that much.
  folder.AddPicture("Splash.png", {564, 358}, Qt::white);
  ShowSplash("EN", "");
  TfrmSplash* splash = SplashForm();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->lb_update->pos(), QPoint(138, 297));
  EXPECT_EQ(splash->lb_update->Caption(), "Searching for Updates...");
  EXPECT_EQ(splash->Bevel1->geometry(), splash->rect());
}

TEST_F(SplashTest, ShownShortlyBeforeCloseItStaysUntilTheMinimumTimeHasPassed) {
  ShowSplash("EN", "");
  ASSERT_NE(SplashForm(), nullptr);
  const uint32_t shown = SplashForm()->ShowTime;
  NoteCloseTick();
  // Closing only 300 ms after the show forces the wait. The noted close tick must then lie more
  // than 2000 ms after ShowTime.
  ticks.now = shown + 300;
  ticks.step = 50;
  CloseSplash();
  EXPECT_EQ(SplashForm(), nullptr);
  EXPECT_GT(closedAt - shown, 2000u);
}

TEST_F(SplashTest, ShownLongBeforeCloseItClosesAtOnce) {
  ShowSplash("EN", "");
  const uint32_t shown = SplashForm()->ShowTime;
  NoteCloseTick();
  ticks.now = shown + 5000;
  ticks.step = 50;
  CloseSplash();
  // The tick read last before closing is the one taken at close time itself, so no wait happened.
  EXPECT_EQ(closedAt, shown + 5000);
}

TEST_F(SplashTest, MinimumTimeCountsAcrossTheTickCountWrap) {
  struct Case {
    uint32_t shown;
    uint32_t now;
    bool elapsed;
  };
  // 3000-1000 = 2000 does not count, while 2001 does, so the minimum is strictly more than 2000
  // ms. Across the wrap, 0xFFFFFF00 to 1000 gives an unsigned difference of 256+1000 = 1256, which
  // has not elapsed. Going to 2000 gives 2256, which has.
  for (const Case& c : {Case{1000, 3000, false}, Case{1000, 3001, true},
                        Case{0xFFFFFF00u, 1000, false}, Case{0xFFFFFF00u, 2000, true}}) {
    EXPECT_EQ(SplashTimeElapsed(c.shown, c.now), c.elapsed) << c.shown << " " << c.now;
  }
}

TEST_F(SplashTest, ANestedCloseFromTheWaitReturnsAtOnce) {
  ShowSplash("EN", "");
  const uint32_t shown = SplashForm()->ShowTime;
  ticks.now = shown;
  ticks.step = 100;
  bool nestedSawSplash = false;
  // This timer fires inside the outer close's wait. The nested call returns while the splash still
  // exists, and the outer call then finishes the close.
  QTimer::singleShot(0, [&] {
    CloseSplash();
    nestedSawSplash = SplashForm() != nullptr;
  });
  CloseSplash();
  EXPECT_TRUE(nestedSawSplash);
  EXPECT_EQ(SplashForm(), nullptr);
}

TEST_F(SplashTest, CloseWithoutASplashDoesNothing) {
  ASSERT_EQ(SplashForm(), nullptr);
  CloseSplash();
  // With no splash to close, the tick count is never read, so the fake clock still shows its
  // starting value.
  EXPECT_EQ(ticks.now, 1000u);
}

}  // namespace
}  // namespace kalvex
