#pragma once
// A plain-text label that wraps its words and ends a text longer than its height
// allows with an ellipsis on the last line that fits.

#include <QLabel>
#include <QStringList>

namespace kalvex {

class TWrappedEllipsisLabel : public QLabel {
  Q_OBJECT

 public:
  explicit TWrappedEllipsisLabel(QWidget* parent = nullptr);

  // The lines drawn for a width and height: whole words, the last one elided when
  // the text does not fit.
  QStringList VisibleLines(int width, int height) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kalvex
