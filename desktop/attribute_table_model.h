#pragma once
// The attribute table of the drive shown: its rows, their pictures and their order
// by the compare rule of the attribute columns.

#include <QAbstractTableModel>
#include <vector>

#include "desktop/attribute_rows.h"
#include "desktop/image_list.h"

namespace kalvex {

class TAttributeTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The picture index of a cell (-1 for none), besides its icon.
  static constexpr int ImageIndexRole = kImageIndexRole;
  // The row's attribute index in the service's list.
  static constexpr int TagRole = Qt::UserRole + 2;

  // `images` (img_smart) gives the cell pictures; it must outlive the model.
  explicit TAttributeTableModel(const TImageList* images = nullptr, QObject* parent = nullptr);

  // Removes every row.
  void Reset();
  // Adds the rows of the connection's drive; returns the damage flag. A failed result
  // raises EOleException, and the rows made so far stay.
  bool Fill(IKalvexSvc& svc, int32_t temperature);
  const TAttributeRow& Row(int row) const { return rows_[row]; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  // Orders the rows with CompareAttributeCells (Name: case-insensitive text order);
  // rows that compare equal keep their order.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 private:
  void Append(std::vector<TAttributeRow>& rows);
  int ImageIndex(int row, int column) const;

  const TImageList* images_;
  std::vector<TAttributeRow> rows_;
};

}  // namespace kalvex
