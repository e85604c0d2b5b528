#pragma once
// The main window's ribbon: the dark header panel with the header picture and the
// caption buttons, and below it one page of three captioned tool bars of large buttons.

#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include "desktop/image_list.h"

namespace kalvex {

// The header panel: a vertical gradient in two halves (colour to colour-to, then
// mirror colour to mirror colour-to).
class THeaderPanel : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  void SetFill(const QColor& color, const QColor& colorTo, const QColor& mirror,
               const QColor& mirrorTo);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_, colorTo_, mirror_, mirrorTo_;
};

struct TRibbonParts {
  THeaderPanel* pn_header = nullptr;
  QLabel* img_header = nullptr;
  QToolButton* btn_close = nullptr;
  QToolButton* btn_minimize = nullptr;
  QToolButton* btn_maximize = nullptr;
  QWidget* ribbonpage_monitor = nullptr;
  QToolButton* btn_smart = nullptr;
  QToolButton* btn_overview = nullptr;
  QToolButton* AdvToolBarButton8 = nullptr;
  QToolButton* btn_alarms = nullptr;
  QToolButton* btn_settings = nullptr;
  QToolButton* btn_remote = nullptr;
  QToolButton* AdvToolBarButton5 = nullptr;
  QToolButton* cmd_About = nullptr;
  QToolButton* AdvToolBarButton4 = nullptr;
};

// Builds the ribbon `mainribbon` (190 high) with the pictures of `images` (img_ribbon).
QWidget* BuildRibbon(QWidget* parent, const TImageList& images, TRibbonParts& parts);

}  // namespace kalvex
