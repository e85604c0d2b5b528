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
  // Shows `html`; its links take the link colour.
  void SetHTML(const QString& html);
  QString HTML() const { return FHTML; }

 private:
  QString FHTML;
  QColor FLinkColor = QColor(0x1a, 0x5f, 0xb4);
};

}  // namespace kalvex
