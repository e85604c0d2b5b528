/*
 * Draws eight dots on a ring, one of them the current head. A timer advances the head every 90 ms
 * only while the widget is shown, so a hidden indicator costs no repaints.
 */
#include "forms/busy_indicator.h"

#include <QPainter>
#include <cmath>

namespace kalvex {

TBusyIndicator::TBusyIndicator(QWidget* parent) : QWidget(parent) {
  FTimer.setInterval(90);
  connect(&FTimer, &QTimer::timeout, this, [this] {
    FPosition = (FPosition + 1) % kBlocks;
    update();
  });
}

void TBusyIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = QRectF(rect()).adjusted(FMargin, FMargin, -FMargin, -FMargin);
  const double radius = std::min(area.width(), area.height()) / 2;
  // Dot radius is a third of the ring radius, but at least 1.5. Centres at radius minus dot keep
  // every dot inside the area.
  const double dot = std::max(1.5, radius / 3.2);
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < kBlocks; ++i) {
    // With FPosition 2, dot 2 has age 0 and is drawn darker. Dot 0 has age 2 and alpha 0.78. Dot 3
    // has age 7 and alpha 0.23.
    const int age = (FPosition - i + kBlocks) % kBlocks;
    QColor color = FBlockColor;
    color.setAlphaF(1.0 - age * 0.11);
    if (age == 0) color = FBlockColor.darker(150);
    // Subtracting a quarter turn puts dot 0 at the top. Rising indices run clockwise on screen.
    const double angle = 2 * M_PI * i / kBlocks - M_PI / 2;
    const QPointF centre = area.center() + QPointF(std::cos(angle), std::sin(angle)) * (radius - dot);
    painter.setBrush(color);
    painter.drawEllipse(centre, dot, dot);
  }
}

void TBusyIndicator::showEvent(QShowEvent* event) {
  FTimer.start();
  QWidget::showEvent(event);
}

void TBusyIndicator::hideEvent(QHideEvent* event) {
  FTimer.stop();
  QWidget::hideEvent(event);
}

}  // namespace kalvex
