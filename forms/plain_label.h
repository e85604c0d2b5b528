#pragma once
// TLabel: the plain text label of the forms. Unless `Transparent` is set it fills
// its rectangle with the window colour, hiding any picture behind it.

#include <QLabel>

namespace kalvex {

class TLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)

 public:
  explicit TLabel(QWidget* parent = nullptr);
  TLabel(const QString& caption, QWidget* parent = nullptr);

  bool Transparent() const { return !autoFillBackground(); }
  void SetTransparent(bool value) { setAutoFillBackground(!value); }
};

}  // namespace kalvex
