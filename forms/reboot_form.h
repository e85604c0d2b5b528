#pragma once
// The reboot prompt: an always-on-top window in the work area's bottom-right corner
// that asks the user to restart, restarts at once on request, or hides and comes
// back after 15 minutes unless "Nicht mehr erinnern" is ticked.

#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "forms/form.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;

namespace kalvex {

class SystemRestart;
class THTMLabel;
class TLabel;

// A panel filled with a vertical mirror gradient and a one-pixel border.
class TGradientPanel : public QWidget {
  Q_OBJECT

 public:
  TGradientPanel(QColor outer, QColor middle, QColor border, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor FOuter;
  QColor FMiddle;
  QColor FBorder;
};

class Tfrmreboot : public TForm {
  Q_OBJECT

 public:
  using TClick = std::function<void()>;
  static constexpr int kReminderMs = 900000;

  // Restarts through `restart`, or through logind when none is given.
  explicit Tfrmreboot(std::shared_ptr<SystemRestart> restart = nullptr);
  ~Tfrmreboot() override;

  TGradientPanel* AdvSmoothPanel1;
  QLabel* img1;
  THTMLabel* lbl_Title;
  TLabel* lbl_Text;
  QCheckBox* chk1;
  QFrame* pnl1;
  QFrame* bvl1;
  QPushButton* btn1;
  QPushButton* btn2;
  QTimer* tmr1;

  void ShowReboot(const QString& WindowCaption, const QString& Title, const QString& Text,
                  bool ShowDontShowAgainCheckBox, const QString& ButtonOKCaption,
                  const QString& ButtonCancelCaption, TClick ButtonOKClick = nullptr,
                  TClick ButtonCancelClick = nullptr);
  void ShowReboot(const QString& Title, const QString& Text);
  void ShowReboot();

  void btn1Click();
  void btn2Click();
  void tmr1Timer();

  // The top-left corner that puts a window of `frameSize` 10 pixels from the
  // bottom-right corner of `workArea`.
  static QPoint PlacementIn(const QRect& workArea, QSize frameSize);

 protected:
  // Return and Enter press the focused button, else the default one (btn1).
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateHeader();
  void CreateButtonBar();

  std::shared_ptr<SystemRestart> FRestart;
  TClick FOKClick;
  TClick FCancelClick;
};

}  // namespace kalvex
