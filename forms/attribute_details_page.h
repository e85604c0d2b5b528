#pragma once
// The Details page: the attribute list `lv_smart` and, behind a splitter, the
// description panel with its legend and the selected attribute's explanation.

#include <QLabel>
#include <QSplitter>
#include <QTreeView>

#include "desktop/attribute_table_model.h"
#include "desktop/image_list.h"

namespace kalvex {

class TAttributeDetailsPage : public QWidget {
  Q_OBJECT

 public:
  TAttributeDetailsPage(TAttributeTableModel* model, const TImageList& smartImages,
                        QWidget* parent = nullptr);

  QTreeView* List() const { return lv_smart_; }
  QLabel* Description() const { return lb_description_; }
  // Column widths back to the table's own, sorting indicator on column 0 ascending.
  void ResetColumns();

 private:
  QWidget* BuildDescriptionPanel(const TImageList& smartImages);

  QTreeView* lv_smart_;
  QLabel* lb_description_ = nullptr;
};

}  // namespace kalvex
