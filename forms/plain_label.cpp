/*
 * Both constructors end in the caption one, which makes the label opaque.
 */
#include "forms/plain_label.h"

namespace kalvex {

TLabel::TLabel(QWidget* parent) : TLabel(QString(), parent) {}

TLabel::TLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
  SetTransparent(false);
}

}  // namespace kalvex
