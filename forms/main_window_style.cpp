/*
 * Fonts are built from family lists so the first face the system has is used, sized in pixels
 * rather than points.
 */
#include "forms/main_window_style.h"

namespace kalvex {
namespace {

QFont FontOf(const QStringList& families, int pixels) {
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(pixels);
  return font;
}

}  // namespace

QFont PanelFont(int pixels) {
  return FontOf({"Tahoma", "DejaVu Sans", "Liberation Sans", "sans-serif"}, pixels);
}

void SetReportStyle(QTreeView* list) {
  list->setRootIsDecorated(false);
  // Uniform row heights let the view skip measuring each row.
  list->setUniformRowHeights(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setIconSize(QSize(16, 16));
}

QFont RibbonFont(int pixels) {
  return FontOf({"Segoe UI", "Cantarell", "DejaVu Sans", "sans-serif"}, pixels);
}

}  // namespace kalvex
