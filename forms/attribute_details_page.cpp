/*
 * Builds the Details page: a sortable attribute list and, to its right behind a splitter, a
 * description panel. The panel has a fixed six-entry legend of status and category icons, a bold
 * heading, and a wrapping label that fills the rest. The constructor sets the model on the list
 * before calling ResetColumns, which reads the header's section size hints and so needs the
 * model's columns.
 */
#include "forms/attribute_details_page.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <algorithm>

#include "forms/main_window_style.h"
#include "forms/wrapped_ellipsis_label.h"

namespace kalvex {
namespace {

constexpr int kDescriptionWidth = 258;

struct TLegendEntry {
  int x, y, image;
  const char* text;
};

// Two columns of three rows, at x 6 and 150. The captions are only marked for translation here.
// They are translated when the panel is built, under the same "AttributeTable" context.
constexpr TLegendEntry kLegend[] = {
    {6, 16, si_ok, QT_TRANSLATE_NOOP("AttributeTable", "OK (100%)")},
    {6, 35, si_warning, QT_TRANSLATE_NOOP("AttributeTable", "Warning (<80%)")},
    {6, 55, si_critical, QT_TRANSLATE_NOOP("AttributeTable", "Critical (<40%)")},
    {150, 16, si_health, QT_TRANSLATE_NOOP("AttributeTable", "Health")},
    {150, 35, si_performance, QT_TRANSLATE_NOOP("AttributeTable", "Performance")},
    {150, 55, si_information, QT_TRANSLATE_NOOP("AttributeTable", "Information")},
};

// Plain text, so a translation containing markup characters shows them literally rather than as
// formatting.
QLabel* TextLabel(QWidget* parent, const QString& text, int x, int y) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->move(x, y);
  label->adjustSize();  // as wide as its text in any language
  return label;
}

}  // namespace

TAttributeDetailsPage::TAttributeDetailsPage(TAttributeTableModel* model,
                                             const TImageList& smartImages, QWidget* parent)
    : QWidget(parent), lv_smart_(new QTreeView(this)) {
  setObjectName("page_smartdetails");
  lv_smart_->setObjectName("lv_smart");
  lv_smart_->setModel(model);
  SetReportStyle(lv_smart_);
  lv_smart_->setAlternatingRowColors(true);
  lv_smart_->setSortingEnabled(true);
  lv_smart_->header()->setFixedHeight(22);
  lv_smart_->header()->setSortIndicatorShown(true);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName("AdvSplitter2");
  splitter->addWidget(lv_smart_);
  splitter->addWidget(BuildDescriptionPanel(smartImages));
  // When the page is resized, the list takes all extra width. The panel keeps its minimum of
  // kDescriptionWidth and cannot be collapsed.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  splitter->setCollapsible(1, false);
  splitter->setHandleWidth(3);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter);
  // Needs the model set above, so the header already has its sections.
  ResetColumns();
}

QWidget* TAttributeDetailsPage::BuildDescriptionPanel(const TImageList& smartImages) {
  auto* panel = new QWidget(this);
  panel->setObjectName("panel_description");
  panel->setMinimumWidth(kDescriptionWidth);
  for (const TLegendEntry& entry : kLegend) {
    auto* picture = new QLabel(panel);
    picture->setPixmap(QPixmap::fromImage(smartImages.Image(entry.image)));
    picture->setGeometry(entry.x, entry.y, 16, 16);
    TextLabel(panel, QCoreApplication::translate("AttributeTable", entry.text), entry.x + 22,
              entry.y);
  }
  QLabel* heading = TextLabel(
      panel, QCoreApplication::translate("AttributeTable", "Attribute Description:"), 8, 85);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  // Sized again because TextLabel fitted the regular font, and bold text is wider.
  heading->adjustSize();
  lb_description_ = new TWrappedEllipsisLabel(panel);
  lb_description_->setObjectName("lb_description");
  lb_description_->setStyleSheet(QStringLiteral("color: %1;").arg(kDescriptionColor.name()));
  auto* layout = new QVBoxLayout(panel);
  // The top margin of 100 starts the description below the heading placed at y 85, which is below
  // the three legend rows. The label gets the panel's remaining height.
  layout->setContentsMargins(8, 100, 8, 8);
  layout->addWidget(lb_description_, 1);
  return panel;
}

void TAttributeDetailsPage::ResetColumns() {
  // A table width of 60 with a caption hint of 50 gives 66. With a caption hint of 80 it gives 80.
  for (int column = 0; column < kAttributeColumnCount; ++column) {
    // Never narrower than the caption, whose face may be wider than the one the widths fit.
    lv_smart_->setColumnWidth(column, std::max(AttributeColumnWidths()[column] + 6,
                                               lv_smart_->header()->sectionSizeHint(column)));
  }
  lv_smart_->header()->setSortIndicator(ac_id, Qt::AscendingOrder);
}

}  // namespace kalvex
