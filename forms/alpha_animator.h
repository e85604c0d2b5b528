#pragma once
// TAlphaAnimator: fades its form in when it is shown and out when it is hidden or
// closed, by stepping the window opacity (0..255). It takes over the form's show,
// hide and close handlers and chains to the previous ones. On a processor below
// 1000 MHz, and where the platform cannot set window opacity, it shows and hides
// at once. The fades read the tick count (GetTickCount),
// so tests drive them with a replaced tick source.

#include <QObject>
#include <QPointer>
#include <QTimer>

#include "forms/form.h"

namespace kalvex {

class TAlphaAnimator : public QObject {
  Q_OBJECT
  Q_PROPERTY(int Speed READ Speed WRITE SetSpeed)
  Q_PROPERTY(int Alpha READ Alpha WRITE SetAlpha)

 public:
  // The owner is the form or a widget on it; without a form the animator does nothing.
  explicit TAlphaAnimator(QObject* AOwner);

  // Milliseconds of one fade; 0 or negative: no intermediate steps.
  int Speed() const { return FSpeed; }
  void SetSpeed(int value) { FSpeed = value; }
  // The opacity of the fully shown form, taken modulo 256.
  int Alpha() const { return FAlpha; }
  void SetAlpha(int value) { FAlpha = value; }
  // The one-shot delay between showing the form and fading it in.
  QTimer* Timer() const { return FTimer; }

  // Starts the show sequence as a show of the form would, with the animator as sender.
  void Appear();
  // The handlers installed on the form; the timer's tick runs FadeIn with the timer.
  void FadeIn(QObject* Sender);
  void FadeOutOnHide(QObject* Sender);
  void FadeOutOnClose(QObject* Sender, TCloseAction& Action);

  // True below 1000 MHz; the clock is measured once per process.
  static bool IsSlowMachine();

 private:
  void InstallHandlers();
  void RunFadeIn();
  void ShowAtOnce(QObject* Sender);
  void FadeOut();
  int FormAlpha() const;
  void SetFormAlpha(int value);

  QPointer<TForm> FForm;
  QTimer* FTimer;
  TNotifyEvent FHideEvent;
  TNotifyEvent FShowEvent;
  TCloseEvent FCloseEvent;
  int FSpeed = 200;
  bool FIsShowing = false;
  bool FisHiding = false;
  int FAlpha = 255;
};

}  // namespace kalvex
