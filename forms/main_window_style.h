#pragma once
// The main window's fonts and colours, in one place.

#include <QColor>
#include <QFont>
#include <QTreeView>

namespace kalvex {

// Tahoma (or the closest face the system has) at `pixels`.
QFont PanelFont(int pixels);
// Segoe UI (or the closest face) at `pixels`: the ribbon's captions.
QFont RibbonFont(int pixels);

// A read-only list in report style: rows selected whole, one at a time, 16 x 16 pictures.
void SetReportStyle(QTreeView* list);

inline const QColor kHeaderColor{0x4B, 0x4B, 0x4B};
inline const QColor kHeaderColorTo{0x3A, 0x3A, 0x3A};
inline const QColor kDescriptionColor{49, 63, 79};

}  // namespace kalvex
