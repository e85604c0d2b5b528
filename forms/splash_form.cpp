/*
 * Keeps at most one splash window, tracked by the guarded pointer gSplash, which clears itself
 * when the window is deleted. ShowSplash creates and shows it; showing runs FormShow, which loads
 * the localized picture, resizes the window to it, centres it and records ShowTime. CloseSplash
 * processes events until the minimum time has passed and then closes the window, whose FormClose
 * answers caFree. The update label and the busy indicator keep their distances from the
 * bottom-right corner measured on the 464 by 308 design, so a picture of another size carries them
 * along.
 */
#include "forms/splash_form.h"

#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScreen>

#include "desktop/event_wait.h"
#include "desktop/termination_request.h"
#include "forms/alpha_animator.h"
#include "forms/busy_indicator.h"
#include "forms/localized_picture.h"
#include "forms/pixel_font.h"
#include "forms/vesk_label.h"
#include "platform/base/tick_count.h"

namespace kalvex {
namespace {

constexpr QSize kDesignSize(464, 308);
constexpr uint32_t kMinimumShowMs = 2000;

QPointer<TfrmSplash> gSplash;
// Set while CloseSplash is waiting, so that a nested call made from the processed events returns
// at once.
bool gCloseWaiting = false;

// Example: lb_update at (38, 247) gives the anchor (426, 61); in a 600 by 400 picture, resizeEvent
// moves it to (174, 339).
QPoint AnchorOf(const QWidget* control) {
  return {kDesignSize.width() - control->x(), kDesignSize.height() - control->y()};
}

}  // namespace

TfrmSplash::TfrmSplash()
    : TForm(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("frmSplash");
  setWindowTitle(QCoreApplication::translate("Splash", "Splashscreen"));
  // Freeing is left to the close action that FormClose sets.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFont(PixelFont("Tahoma", 11));
  resize(kDesignSize);
  OnShow = [this](QObject* Sender) { FormShow(Sender); };
  OnClose = [this](QObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  CreateControls();
  AlphaAnimator1 = new TAlphaAnimator(this);
  AlphaAnimator1->setObjectName("AlphaAnimator1");
  AlphaAnimator1->SetSpeed(200);
  AlphaAnimator1->SetAlpha(255);
}

void TfrmSplash::CreateControls() {
  img = new QLabel(this);
  img->setObjectName("img");
  img->setGeometry(QRect(QPoint(0, 0), kDesignSize));

  lb_update = new TVeskLabelGDIP(this);
  lb_update->setObjectName("lb_update");
  lb_update->setGeometry(38, 247, 147, 17);
  lb_update->setFont(PixelFont("Tahoma", 13));
  QPalette grey = lb_update->palette();
  grey.setColor(QPalette::WindowText, QColor(128, 128, 128));
  lb_update->setPalette(grey);
  lb_update->SetAntiAliasingType(at_cleartype);
  lb_update->SetHoverFont({PixelFont("MS Shell Dlg 2", 11), Qt::black});
  lb_update->SetDisabledFont({PixelFont("MS Shell Dlg 2", 11), Qt::black});
  lb_update->SetCaption(QCoreApplication::translate("Splash", "Searching for Updates..."));

  pg_Update = new TBusyIndicator(this);
  pg_Update->setObjectName("pg_Update");
  pg_Update->setGeometry(10, 241, 23, 23);
  pg_Update->SetBlockColor(QColor(192, 192, 192));
  pg_Update->SetMargin(4);

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName("Bevel1");
  Bevel1->setFrameShape(QFrame::Box);
  Bevel1->setFrameShadow(QFrame::Plain);
  Bevel1->setStyleSheet("QFrame#Bevel1 { border: 1px solid #9aa7b4; background: transparent; }");
  Bevel1->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Bevel1 covers the whole form and ignores the mouse, so it only draws the frame; resizeEvent
  // keeps it at full size.
  Bevel1->setGeometry(rect());

  FUpdateAnchor = AnchorOf(lb_update);
  FIndicatorAnchor = AnchorOf(pg_Update);
}

void TfrmSplash::LoadPicture() {
  const QString path = QString::fromStdString(LocalizedDataFile(FLanguage, FImage));
  // With a missing file, img keeps the design size set in CreateControls, so the window stays 464
  // by 308.
  if (!QFile::exists(path)) return;
  QPixmap picture(path);
  if (picture.isNull()) return;  // a file that does not load keeps the design size
  img->setPixmap(picture);
  img->resize(picture.size());
}

void TfrmSplash::FormShow(QObject*) {
  LoadPicture();
  // Resizing after the picture has loaded triggers resizeEvent, which moves the anchored controls.
  resize(img->size());
  if (QScreen* display = screen()) move(display->availableGeometry().center() - rect().center());
  // The minimum time counts from showing, not from construction.
  ShowTime = GetTickCount();
}

void TfrmSplash::FormClose(QObject*, TCloseAction& Action) { Action = caFree; }

void TfrmSplash::resizeEvent(QResizeEvent* event) {
  TForm::resizeEvent(event);
  lb_update->move(width() - FUpdateAnchor.x(), height() - FUpdateAnchor.y());
  pg_Update->move(width() - FIndicatorAnchor.x(), height() - FIndicatorAnchor.y());
  Bevel1->setGeometry(rect());
}

void ShowSplash(const std::string& Lang, const std::string& Image) {
  if (gSplash) return;
  gSplash = new TfrmSplash();
  gSplash->FImage = Image.empty() ? "Splash.png" : Image;
  gSplash->FLanguage = Lang;
  gSplash->show();
}

// Unsigned subtraction stays right across a wrap of the tick counter: a showTime of 0xFFFFFF00 and
// a now of 0x00000800 give 0x900 = 2304 > 2000. Exactly 2000 ms is not yet elapsed.
bool SplashTimeElapsed(uint32_t showTime, uint32_t now) { return now - showTime > kMinimumShowMs; }

void CloseSplash() {
  if (gCloseWaiting) return;
  if (gSplash) {
    // The loop rechecks gSplash on each pass because the processed events may delete the window.
    gCloseWaiting = true;
    // No nested event loop here: one ends at once while Qt's quit flag is set.
    while (gSplash && !SplashTimeElapsed(gSplash->ShowTime, GetTickCount()) &&
           !TerminationRequested())
      ProcessMessagesAndSleep(10);
    if (gSplash) gSplash->close();
    // Clearing the pointer here lets a later ShowSplash create a new window at once.
    gSplash = nullptr;
  }
  gCloseWaiting = false;
}

TfrmSplash* SplashForm() { return gSplash; }

}  // namespace kalvex
