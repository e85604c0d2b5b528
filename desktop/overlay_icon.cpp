/*
 * Composes a square ARGB image from a scaled icon and a half-size badge; a null icon or badge is
 * left out.
 */
#include "desktop/overlay_icon.h"

#include <QPainter>

namespace kalvex {

QImage OverlaidIcon(const QImage& icon, const QImage& badge, int size) {
  QImage result(size, size, QImage::Format_ARGB32_Premultiplied);
  result.fill(Qt::transparent);
  QPainter painter(&result);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!icon.isNull()) painter.drawImage(QRect(0, 0, size, size), icon);
  if (!badge.isNull()) {
    const int half = size / 2;
    // For size 65, half is 32 and the badge sits at (33, 33), flush with the corner.
    painter.drawImage(QRect(size - half, size - half, half, half), badge);
  }
  return result;
}

}  // namespace kalvex
