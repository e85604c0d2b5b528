/*
 * Fades the parent form's window opacity from 0 up to FAlpha on show, and back to 0 on hide or
 * close, over FSpeed milliseconds of tick count. The constructor hooks the form's show, hide and
 * close handlers. A show with the timer idle starts a 100 ms timer whose tick runs the fade in
 * RunFadeIn, while FadeOut fades at once. Both fades are busy loops that repaint the form on each
 * pass. Without window opacity, or under 1000 MHz, the form appears or hides at once.
 */
#include "forms/alpha_animator.h"

#include <algorithm>
#include <cmath>

#include "forms/processor_clock.h"
#include "forms/window_opacity.h"
#include "platform/base/tick_count.h"

namespace kalvex {
namespace {

// Elapsed milliseconds since `start`, at most `speed`: a late read never overshoots the end.
double FadeFraction(uint32_t start, int speed) {
  // Unsigned subtraction keeps the elapsed time right across a tick-count wrap.
  const uint32_t elapsed = std::min<uint32_t>(GetTickCount() - start, static_cast<uint32_t>(speed));
  return static_cast<double>(elapsed) / speed;
}

bool FadeRunning(uint32_t start, int speed) {
  // A negative speed never runs, and zero gives no pass either, so FadeFraction never divides by
  // zero.
  return speed >= 0 && GetTickCount() - start < static_cast<uint32_t>(speed);
}

}  // namespace

TAlphaAnimator::TAlphaAnimator(QObject* AOwner)
    : QObject(AOwner), FForm(GetParentForm(AOwner)), FTimer(new QTimer(this)) {
  if (FForm) {
    SetFormAlpha(0);
    InstallHandlers();
  }
  FTimer->setInterval(100);  // repeating: it counts as running until the fade stops it
  connect(FTimer, &QTimer::timeout, this, [this] { FadeIn(FTimer); });
  if (FForm) SetFormAlpha(0);
}

// Each handler falls back to the form's previous one once the animator is gone.
void TAlphaAnimator::InstallHandlers() {
  FShowEvent = FForm->OnShow;
  FHideEvent = FForm->OnHide;
  FCloseEvent = FForm->OnClose;
  const QPointer<TAlphaAnimator> self(this);
  // Each previous handler is captured by value, so it outlives the animator's own fields.
  FForm->OnShow = [self, previous = FShowEvent](QObject* Sender) {
    if (self) return self->FadeIn(Sender);
    if (previous) previous(Sender);
  };
  FForm->OnHide = [self, previous = FHideEvent](QObject* Sender) {
    if (self) return self->FadeOutOnHide(Sender);
    if (previous) previous(Sender);
  };
  FForm->OnClose = [self, previous = FCloseEvent](QObject* Sender, TCloseAction& Action) {
    if (self) return self->FadeOutOnClose(Sender, Action);
    if (previous) previous(Sender, Action);
  };
}

bool TAlphaAnimator::IsSlowMachine() { return ProcessorClockMHz() < 1000; }

int TAlphaAnimator::FormAlpha() const {
  // An opacity of 0.5 gives lround(127.5) = 128.
  return static_cast<int>(std::lround(FForm->windowOpacity() * 255));
}

void TAlphaAnimator::SetFormAlpha(int value) {
  // Masking keeps the value in 0 to 255, so 256 becomes 0.
  if (WindowOpacityWorks()) FForm->setWindowOpacity((value & 0xFF) / 255.0);
}

void TAlphaAnimator::Appear() { FadeIn(this); }

void TAlphaAnimator::FadeIn(QObject* Sender) {
  // FIsShowing is set during a fade or an immediate show, so any nested call returns at once.
  if (!FForm || FIsShowing) return;
  if (!WindowOpacityWorks()) {
    ShowAtOnce(Sender);
    return;
  }
  if (FormAlpha() == (FAlpha & 0xFF)) return;
  if (IsSlowMachine()) {
    FIsShowing = false;
    FForm->show();
    SetFormAlpha(FAlpha);
    if (FShowEvent) FShowEvent(Sender);
    return;
  }
  // With the timer idle, the form's handler runs now and the fade waits for the next tick, which
  // calls back here with the timer active.
  if (!FTimer->isActive()) {
    if (FShowEvent) FShowEvent(Sender);
    FTimer->start();
    return;
  }
  RunFadeIn();
}

// Without opacity the form is either shown or not: Appear on a shown form does nothing.
void TAlphaAnimator::ShowAtOnce(QObject* Sender) {
  if (Sender == this && FForm->isVisible()) return;
  FIsShowing = true;  // the show below runs the form's handler only once, with Sender
  FTimer->stop();
  FForm->show();
  FIsShowing = false;
  if (FShowEvent) FShowEvent(Sender);
}

void TAlphaAnimator::RunFadeIn() {
  FIsShowing = true;
  FTimer->stop();
  if (!FForm->isVisible()) {
    // Shows the form without taking focus, then restores the attribute to its earlier value.
    const bool activating = !FForm->testAttribute(Qt::WA_ShowWithoutActivating);
    FForm->setAttribute(Qt::WA_ShowWithoutActivating);
    FForm->show();
    FForm->setAttribute(Qt::WA_ShowWithoutActivating, !activating);
  }
  const uint32_t start = GetTickCount();
  while (FadeRunning(start, FSpeed)) {
    // With FSpeed 400, 100 ms elapsed gives 0.25; with FAlpha 200 that is alpha 50.
    SetFormAlpha(static_cast<int>(std::lround(FadeFraction(start, FSpeed) * FAlpha)));
    FForm->repaint();
  }
  // Ends exactly at FAlpha, whatever value the last pass reached.
  FForm->show();
  SetFormAlpha(FAlpha);
  FIsShowing = false;
}

void TAlphaAnimator::FadeOut() {
  // The slow-machine, no-opacity and nested cases skip straight to alpha 0 and hide.
  if (!IsSlowMachine() && WindowOpacityWorks() && !FisHiding) {
    FisHiding = true;
    // Stops a pending fade-in, so its tick cannot show the form again during the fade-out.
    FTimer->stop();
    const uint32_t start = GetTickCount();
    while (FadeRunning(start, FSpeed)) {
      SetFormAlpha(FAlpha - static_cast<int>(std::lround(FadeFraction(start, FSpeed) * FAlpha)));
      FForm->repaint();
    }
  }
  SetFormAlpha(0);
  FForm->hide();
  FisHiding = false;
}

void TAlphaAnimator::FadeOutOnHide(QObject* Sender) {
  if (!FForm) return;
  FadeOut();
  // The form's own handler runs after the fade, with the same Sender.
  if (FHideEvent) FHideEvent(Sender);
}

void TAlphaAnimator::FadeOutOnClose(QObject* Sender, TCloseAction& Action) {
  if (!FForm) return;
  FadeOut();
  if (FCloseEvent) FCloseEvent(Sender, Action);
}

}  // namespace kalvex
