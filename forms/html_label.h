#pragma once
// THTMLabel: a label showing a line of HTML; its links open in the user's browser.

#include <QLabel>

namespace kalvex {

class THTMLabel : public QLabel {
  Q_OBJECT

 public:
  explicit THTMLabel(QWidget* parent = nullptr);

  // The colour of the text and of its links.
  void SetColors(const QColor& text, const QColor& link);
};

}  // namespace kalvex
