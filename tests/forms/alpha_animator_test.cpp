// Fading a form in and out by its window opacity, driven by a replaced tick count.

#include "forms/alpha_animator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <string>
#include <vector>

#include "forms/processor_clock.h"
#include "forms/window_opacity.h"
#include "platform/base/tick_count.h"

namespace kalvex {
namespace {

// Opacity as a byte, rounded: 0.5 gives 127.5, which rounds to 128.
int OpacityByte(const QWidget& form) { return static_cast<int>(std::lround(form.windowOpacity() * 255)); }

// A machine folder whose processor reports `cpuinfo` and, when given, a cpufreq maximum in kHz.
class MachineRoot {
 public:
  // Lays out proc and sys files under a temporary folder; Path ends in "/" so it prefixes those
  // relative paths.
  explicit MachineRoot(const std::string& cpuinfo, const std::string& maxFreq = "") {
    Write("proc/cpuinfo", cpuinfo);
    if (!maxFreq.empty()) Write("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", maxFreq);
  }
  std::string Path() const { return dir_.path().toStdString() + "/"; }

 private:
  void Write(const QString& name, const std::string& text) {
    // Creates the parent folders, e.g. sys/devices/system/cpu/cpu0/cpufreq, before the file inside
    // them is written.
    QDir(dir_.path()).mkpath(QFileInfo(name).path());
    QFile file(dir_.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(text.c_str());
  }
  // Removed when the MachineRoot is destroyed, so a root must outlive any measurement that reads
  // it.
  QTemporaryDir dir_;
};

// A form with an animator; the tick count advances by `step` at every read and each
// read notes the form's opacity, so the notes are the fade's visible steps.
class AlphaAnimatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetWindowOpacityWorksForTesting(true);  // as on X11; offscreen cannot fade
    // 3000 MHz keeps the machine above the slow limit, so the fade runs.
    RemeasureProcessorClock(MachineRoot("cpu MHz\t\t: 3000.000\n").Path());
    form.OnShow = [this](QObject* sender) { calls.push_back("show:" + Name(sender)); };
    form.OnHide = [this](QObject* sender) { calls.push_back("hide:" + Name(sender)); };
    // The close handler reports closeAction, which a test can change before closing.
    form.OnClose = [this](QObject*, TCloseAction& action) {
      calls.push_back("close");
      action = closeAction;
    };
    // The form owns the animator (it is deleted with the form).
    animator = new TAlphaAnimator(&form);
    // Every tick read notes the current opacity and advances the clock by step.
    SetTickCountSourceForTesting([this] {
      seen.push_back(OpacityByte(form));
      return now += step;
    });
  }
  void TearDown() override {
    // Restores the real opacity check, the real tick count and the real machine root "/".
    SetWindowOpacityWorksForTesting(std::nullopt);
    SetTickCountSourceForTesting({});
    RemeasureProcessorClock("/");
  }
  std::string Name(QObject* sender) const {
    if (sender == &form) return "form";
    return sender == animator ? "animator" : "other";
  }
  // show only starts the waiting timer; calling FadeIn with the timer as sender then runs the
  // whole fade at once, without an event loop.
  void ShowAndTick() {
    form.show();
    ASSERT_TRUE(animator->Timer()->isActive());
    animator->FadeIn(animator->Timer());
  }

  TForm form;
  TAlphaAnimator* animator = nullptr;
  std::vector<std::string> calls;
  std::vector<int> seen;
  // 256 below 2^32: with step 10 the 26th read wraps to 4, in the middle of a fade.
  uint32_t now = 0xFFFFFF00u;  // fades across the tick count's wrap
  uint32_t step = 10;
  TCloseAction closeAction = caHide;
};

TEST_F(AlphaAnimatorTest, ShowingWaitsTransparentThenFadesUpToAlpha) {
  form.show();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(OpacityByte(form), 0);
  EXPECT_TRUE(animator->Timer()->isActive());
  // The form waits 100 ms, fully transparent, before the fade starts.
  EXPECT_EQ(animator->Timer()->interval(), 100);
  EXPECT_EQ(calls, std::vector<std::string>{"show:form"});
  animator->FadeIn(animator->Timer());
  EXPECT_EQ(OpacityByte(form), 255);
  EXPECT_FALSE(animator->Timer()->isActive());
  EXPECT_EQ(calls, std::vector<std::string>{"show:form"});
  // More than ten visible steps, never falling, with the middle step strictly between 0 and 255.
  ASSERT_GT(seen.size(), 10u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GT(seen[seen.size() / 2], 0);
  EXPECT_LT(seen[seen.size() / 2], 255);
}

TEST_F(AlphaAnimatorTest, HidingFadesDownToZeroThenRunsTheFormsHideHandler) {
  ShowAndTick();
  // Cleared so that only the fade-out's steps are checked.
  seen.clear();
  form.hide();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(OpacityByte(form), 0);
  ASSERT_GT(seen.size(), 10u);
  EXPECT_EQ(seen[0], 255);
  EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));
  EXPECT_EQ(calls.back(), "hide:form");
}

TEST_F(AlphaAnimatorTest, ZeroOrNegativeSpeedJumpsToTheEndStates) {
  // With speed 0 or below, opacity stays 0 throughout the fade-in's tick reads and is 255
  // throughout the fade-out's, then jumps to the end state.
  for (int speed : {0, -5}) {
    animator->SetSpeed(speed);
    seen.clear();
    ShowAndTick();
    EXPECT_EQ(OpacityByte(form), 255) << speed;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 0), static_cast<long>(seen.size())) << speed;
    seen.clear();
    form.hide();
    EXPECT_EQ(OpacityByte(form), 0) << speed;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 255), static_cast<long>(seen.size())) << speed;
  }
}

TEST_F(AlphaAnimatorTest, AlphaIsKeptModulo256AndReachedExactly) {
  struct Case {
    int alpha;
    int shown;
  };
  // 300 is kept modulo 256, so it fades to 300 - 256 = 44, never past 255.
  for (const Case& c : {Case{128, 128}, Case{300, 44}}) {
    animator->SetAlpha(c.alpha);
    ShowAndTick();
    EXPECT_EQ(OpacityByte(form), c.shown) << c.alpha;
    EXPECT_LE(*std::max_element(seen.begin(), seen.end()), 255);
    form.hide();
    seen.clear();
  }
}

TEST_F(AlphaAnimatorTest, NothingHappensWhenTheOpacityAlreadyEqualsAlpha) {
  // With alpha 0 the shown form is already at its target: no timer starts, and the test expects
  // the show handler not to run.
  animator->SetAlpha(0);
  form.show();
  EXPECT_FALSE(animator->Timer()->isActive());
  EXPECT_TRUE(calls.empty());

  animator->SetAlpha(255);
  // Appear on the shown form at opacity 0 starts the timer, and its show event comes from the
  // animator as sender.
  animator->Appear();
  ASSERT_TRUE(animator->Timer()->isActive());
  EXPECT_EQ(calls, std::vector<std::string>{"show:animator"});
  animator->FadeIn(animator->Timer());
  // At 255 the opacity already equals alpha, so this second Appear does nothing.
  animator->Appear();
  EXPECT_FALSE(animator->Timer()->isActive());
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(AlphaAnimatorTest, TheTimersOwnTickRunsTheFadeOnce) {
  form.show();
  QEventLoop loop;
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a bound only; the tick quits first
  // Queued so that quit runs after the timer's own timeout handler has run the fade.
  QObject::connect(animator->Timer(), &QTimer::timeout, &loop, &QEventLoop::quit,
                   Qt::QueuedConnection);
  loop.exec();
  EXPECT_EQ(OpacityByte(form), 255);
  EXPECT_FALSE(animator->Timer()->isActive());
  EXPECT_EQ(calls, std::vector<std::string>{"show:form"});
}

TEST_F(AlphaAnimatorTest, AppearOnAHiddenFormMakesItVisibleWithTheFade) {
  animator->Appear();
  // Appear starts only the wait; the form becomes visible when the fade runs.
  EXPECT_FALSE(form.isVisible());
  animator->FadeIn(animator->Timer());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(OpacityByte(form), 255);
}

TEST_F(AlphaAnimatorTest, ClosingFadesOnceThenRunsHideThenCloseAndKeepsTheAction) {
  // A form of its own on the heap, as caFree deletes it.
  auto* own = new TForm;
  // A QPointer becomes null when the form is deleted, so the cleanup deletes it only if caFree has
  // not.
  QPointer<TForm> alive(own);
  struct DeleteIfAlive {
    QPointer<TForm>& form;
    ~DeleteIfAlive() { delete form.data(); }
  } cleanup{alive};
  own->OnHide = [this, own](QObject* sender) {
    calls.push_back(sender == own ? "hide:form" : "hide:other");
  };
  own->OnClose = [this](QObject*, TCloseAction& action) {
    calls.push_back("close");
    action = caFree;
  };
  auto* ownAnimator = new TAlphaAnimator(own);
  QPointer<TAlphaAnimator> animatorAlive(ownAnimator);
  // Reads opacity only while the form lives, noting -1 otherwise.
  SetTickCountSourceForTesting([this, &alive] {
    seen.push_back(alive ? OpacityByte(*alive) : -1);
    return now += step;
  });
  own->show();
  ASSERT_TRUE(ownAnimator->Timer()->isActive());
  ownAnimator->FadeIn(ownAnimator->Timer());
  ASSERT_EQ(OpacityByte(*own), 255);
  calls.clear();
  seen.clear();
  own->close();
  // Close hides through one fade, then runs the close handler once.
  EXPECT_EQ(calls, (std::vector<std::string>{"hide:form", "close"}));
  EXPECT_FALSE(own->isVisible());
  ASSERT_GT(seen.size(), 10u);
  EXPECT_TRUE(std::is_sorted(seen.rbegin(), seen.rend()));  // a second fade would climb back
  EXPECT_FALSE(alive.isNull());  // freed at the next deferred-delete pass, not at once
  // Runs the deferred delete that caFree posted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(animatorAlive.isNull());  // owned by the form
}

TEST_F(AlphaAnimatorTest, AfterAHideShowingFadesInAgainFromZero) {
  ShowAndTick();
  form.hide();
  seen.clear();
  // A second show starts again from 0, not from the opacity the fade-out left.
  form.show();
  EXPECT_EQ(OpacityByte(form), 0);
  ASSERT_TRUE(animator->Timer()->isActive());
  animator->FadeIn(animator->Timer());
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(OpacityByte(form), 255);
}

// Hidden before the fade began: the waiting timer stops, so the form stays hidden.
TEST_F(AlphaAnimatorTest, HidingWhileWaitingStopsTheTimer) {
  form.show();
  ASSERT_TRUE(animator->Timer()->isActive());
  form.hide();
  EXPECT_FALSE(animator->Timer()->isActive());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(OpacityByte(form), 0);
}

// A show or timer tick that arrives while the fade runs (from its repaints) is ignored.
TEST_F(AlphaAnimatorTest, ShowDuringTheFadeIsIgnored) {
  form.show();
  ASSERT_TRUE(animator->Timer()->isActive());
  int nested = 0;
  // On the fifth tick read, a timer tick and a show arrive in the middle of the fade; both must be
  // ignored.
  SetTickCountSourceForTesting([&] {
    if (++nested == 5) {
      animator->FadeIn(animator->Timer());
      animator->FadeIn(&form);
    }
    seen.push_back(OpacityByte(form));
    return now += step;
  });
  animator->FadeIn(animator->Timer());
  // Proves the nested calls were actually made.
  ASSERT_GT(nested, 5);
  EXPECT_EQ(calls, std::vector<std::string>{"show:form"});
  EXPECT_FALSE(animator->Timer()->isActive());
  EXPECT_EQ(OpacityByte(form), 255);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST_F(AlphaAnimatorTest, SlowMachineShowsAndHidesAtOnce) {
  // The first cpu MHz line, 799.998, makes this a slow machine: show and hide jump to their ends
  // without reading the tick count.
  const MachineRoot slow("processor\t: 0\ncpu MHz\t\t: 799.998\n");
  RemeasureProcessorClock(slow.Path());
  ASSERT_TRUE(TAlphaAnimator::IsSlowMachine());
  form.show();
  EXPECT_EQ(OpacityByte(form), 255);
  EXPECT_FALSE(animator->Timer()->isActive());
  EXPECT_EQ(calls, std::vector<std::string>{"show:form"});
  form.hide();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(OpacityByte(form), 0);
  EXPECT_TRUE(seen.empty());
}

TEST(ProcessorClock, MeasuredFromCpufreqThenCpuinfoElseTheDefault) {
  struct Case {
    std::string cpuinfo;
    std::string maxFreq;
    uint32_t measured;
    bool slow;
  };
  // cpufreq wins when readable (3400000 kHz is 3400 MHz); otherwise the first cpu MHz line rounded
  // (799.998 gives 800, 999.4 gives 999); with neither, 0 is measured and the clock defaults to
  // 2000. Slow holds at 999 and 800, but not at 1200 or the default.
  const std::vector<Case> cases = {
      {"cpu MHz\t\t: 2995.102\n", "3400000\n", 3400, false},
      {"model name\t: x\ncpu MHz\t\t: 799.998\ncpu MHz\t\t: 3000\n", "", 800, true},
      {"cpu MHz\t\t: 1200.000\n", "not a number", 1200, false},
      {"processor\t: 0\nBogoMIPS\t: 50.00\n", "", 0, false},
      {"cpu MHz\t\t: 999.4\n", "", 999, true},
  };
  for (const Case& c : cases) {
    const MachineRoot root(c.cpuinfo, c.maxFreq);
    EXPECT_EQ(MeasureProcessorClockMHz(root.Path()), c.measured) << c.cpuinfo;
    RemeasureProcessorClock(root.Path());
    EXPECT_EQ(ProcessorClockMHz(), c.measured != 0 ? c.measured : 2000u) << c.cpuinfo;
    EXPECT_EQ(TAlphaAnimator::IsSlowMachine(), c.slow) << c.cpuinfo;
  }
  // Back to the real machine root.
  RemeasureProcessorClock("/");
}

TEST(WindowOpacity, WorksOnlyWherePlatformsSetIt) {
  struct Case {
    const char* platform;
    bool works;
  };
  for (const Case& c : {Case{"xcb", true}, Case{"windows", true}, Case{"cocoa", true},
                        Case{"offscreen", false}, Case{"wayland", false},
                        Case{"wayland-egl", false}, Case{"minimal", false}, Case{"eglfs", false}}) {
    EXPECT_EQ(WindowOpacityWorksOn(c.platform), c.works) << c.platform;
  }
  // Tests run on the offscreen platform, where opacity does not work.
  ASSERT_EQ(QGuiApplication::platformName(), "offscreen");
  EXPECT_FALSE(WindowOpacityWorks());
}

// Warnings of Qt itself, recorded for the life of the object.
class RecordedWarnings {
 public:
  // Texts is static because a Qt message handler is a plain function; the previous handler is
  // restored on destruction.
  RecordedWarnings() { previous_ = qInstallMessageHandler(Record); }
  ~RecordedWarnings() { qInstallMessageHandler(previous_); }
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
  }

 private:
  static void Record(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Debug and info messages are not counted as warnings.
    if (type != QtDebugMsg && type != QtInfoMsg) Texts().push_back(text.toStdString());
  }
  QtMessageHandler previous_;
};

// Where windows cannot be translucent (here: offscreen), forms show and hide at
// once: no waiting timer, no busy fade, no warning per change.
TEST(AlphaAnimatorWithoutOpacity, ShowsAndHidesAtOnceQuietly) {
  RecordedWarnings warnings;
  RecordedWarnings::Texts().clear();
  int ticks = 0;
  // Counts tick reads; the test expects none at all.
  SetTickCountSourceForTesting([&ticks] { return static_cast<uint32_t>(++ticks) * 10; });
  std::vector<std::string> calls;
  {
    TForm form;
    form.OnShow = [&](QObject* sender) { calls.push_back(sender == &form ? "show:form" : "show"); };
    form.OnHide = [&](QObject*) { calls.push_back("hide"); };
    auto* animator = new TAlphaAnimator(&form);
    for (int round = 0; round < 2; ++round) {
      form.show();
      EXPECT_TRUE(form.isVisible());
      EXPECT_FALSE(animator->Timer()->isActive());
      animator->Appear();  // shown already: nothing
      form.hide();
      EXPECT_FALSE(form.isVisible());
    }
    // Appear on the hidden form shows it, with the animator as sender, hence "show".
    animator->Appear();
    EXPECT_TRUE(form.isVisible());
    form.close();
  }
  SetTickCountSourceForTesting({});
  // Close adds the last "hide".
  EXPECT_EQ(calls, (std::vector<std::string>{"show:form", "hide", "show:form", "hide", "show",
                                             "hide"}));
  EXPECT_EQ(ticks, 0);
  // No warning from Qt for any of the opacity changes.
  EXPECT_EQ(RecordedWarnings::Texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kalvex
