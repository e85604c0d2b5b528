#pragma once
// The taskbar overlay icon: the window icon with a status picture as a badge in
// its lower right corner.

#include <QImage>

#include "desktop/image_list.h"

namespace kalvex {

// `icon` scaled to `size` with `badge` over its lower right quarter at half the size.
QImage OverlaidIcon(const QImage& icon, const QImage& badge, int size = 64);

class TOverlayIcon {
 public:
  // `pictures` (img_smart) must outlive the object.
  TOverlayIcon(QImage icon, const TImageList& pictures)
      : icon_(std::move(icon)), pictures_(pictures) {}
  void SetOverlayIndex(int index) { index_ = index; }
  int OverlayIndex() const { return index_; }
  // The window icon with picture OverlayIndex() of the list.
  QImage Image() const { return OverlaidIcon(icon_, pictures_.Image(index_)); }

 private:
  QImage icon_;
  const TImageList& pictures_;
  int index_ = 0;
};

}  // namespace kalvex
