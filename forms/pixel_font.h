#pragma once
// Fonts given by their character height in pixels, as the forms' designs state them.

#include <QFont>
#include <QString>

namespace kalvex {

QFont PixelFont(const QString& family, int pixels, bool bold = false);

}  // namespace kalvex
