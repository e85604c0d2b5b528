#pragma once
// The splash screen: a picture chosen by language with the line "Searching for
// Updates..." and a busy indicator, faded in and out, kept on screen at least
// 2000 ms. One at a time: ShowSplash opens it, CloseSplash closes it.

#include <QPoint>
#include <cstdint>
#include <string>

#include "forms/form.h"

class QFrame;
class QLabel;

namespace kalvex {

class TAlphaAnimator;
class TBusyIndicator;
class TVeskLabelGDIP;

class TfrmSplash : public TForm {
  Q_OBJECT

 public:
  TfrmSplash();

  QLabel* img;
  TAlphaAnimator* AlphaAnimator1;
  TVeskLabelGDIP* lb_update;
  TBusyIndicator* pg_Update;
  QFrame* Bevel1;
  uint32_t ShowTime = 0;
  std::string FLanguage;
  std::string FImage;

  void FormShow(QObject* Sender);
  void FormClose(QObject* Sender, TCloseAction& Action);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  void LoadPicture();
  // Distances of the bottom-right anchored controls from the right and bottom edges.
  QPoint FUpdateAnchor;
  QPoint FIndicatorAnchor;
};

// Opens the splash window without waiting; does nothing while one is up. An
// empty `Image` means "Splash.png".
void ShowSplash(const std::string& Lang, const std::string& Image);
// Processes events until the splash has been up more than 2000 ms (or the program
// is asked to end), then closes it
// (it fades out and frees itself). Does nothing without a splash or when called
// again from the events it processes.
void CloseSplash();
// The splash window that is up, or none.
TfrmSplash* SplashForm();
// True once more than 2000 ms lie between `showTime` and `now` (32-bit tick counts).
bool SplashTimeElapsed(uint32_t showTime, uint32_t now);

}  // namespace kalvex
