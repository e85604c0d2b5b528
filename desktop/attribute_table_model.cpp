/*
 * Holds the attribute rows built by FillAttributeRows as a Qt table model. Fill appends a batch in
 * one insert, and data serves cell texts, pictures and each row's service index by role. sort
 * reorders the rows in place and moves persistent indexes so they stay on the same attributes.
 * images_ is not owned and defaults to null; CellImageData turns a picture index into what the
 * role asks for.
 */
#include "desktop/attribute_table_model.h"

#include <QCoreApplication>

#include <algorithm>

namespace kalvex {

TAttributeTableModel::TAttributeTableModel(const TImageList* images, QObject* parent)
    : QAbstractTableModel(parent), images_(images) {}

void TAttributeTableModel::Reset() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

bool TAttributeTableModel::Fill(IKalvexSvc& svc, int32_t temperature) {
  std::vector<TAttributeRow> rows;
  try {
    const bool damaged = FillAttributeRows(svc, temperature, rows);
    Append(rows);
    return damaged;
  } catch (...) {
    Append(rows);  // the rows made so far stay
    throw;
  }
}

void TAttributeTableModel::Append(std::vector<TAttributeRow>& rows) {
  // The early return avoids calling beginInsertRows with a last row below the first.
  if (rows.empty()) return;
  const int first = rowCount();
  // For example, appending 3 rows to 10 inserts rows 10 to 12.
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
  std::move(rows.begin(), rows.end(), std::back_inserter(rows_));
  endInsertRows();
}

int TAttributeTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TAttributeTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kAttributeColumnCount;
}

int TAttributeTableModel::ImageIndex(int row, int column) const {
  // Only the ID column (kind) and the Value column (state) show a picture.
  if (column == ac_id) return rows_[row].RowImage;
  return column == ac_value ? rows_[row].StateImage : -1;
}

QVariant TAttributeTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const TAttributeRow& row = rows_[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      // The tooltip repeats the cell's own text.
      return QString::fromStdString(row.Cells[index.column()]);
    case Qt::DecorationRole:
    case ImageIndexRole:
      return CellImageData(images_, ImageIndex(index.row(), index.column()), role);
    case TagRole:
      return row.Tag;
    default:
      return {};
  }
}

QVariant TAttributeTableModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= kAttributeColumnCount) {
    return {};
  }
  return QCoreApplication::translate("AttributeTable", AttributeColumnCaptions()[section]);
}

void TAttributeTableModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= kAttributeColumnCount) return;
  // The sign flips the compare result for descending order.
  const int sign = order == Qt::DescendingOrder ? -1 : 1;
  auto less = [&](const TAttributeRow& a, const TAttributeRow& b) {
    const std::string& x = a.Cells[column];
    const std::string& y = b.Cells[column];
    bool useDefault = false;
    int result = CompareAttributeCells(column, x, y, useDefault);
    if (useDefault) {
      result = QString::fromStdString(x).compare(QString::fromStdString(y), Qt::CaseInsensitive);
    }
    // Strict less-than keeps equal rows in their old order for stable_sort in both directions,
    // because sign times 0 is never below 0.
    return sign * result < 0;
  };
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Persistent indexes are recorded by row Tag before sorting and looked up again afterwards, so a
  // selection follows its attribute rather than its row number.
  const QModelIndexList before = persistentIndexList();
  std::vector<int32_t> tags;
  for (const QModelIndex& index : before) tags.push_back(rows_[index.row()].Tag);
  std::stable_sort(rows_.begin(), rows_.end(), less);
  QModelIndexList after;
  for (size_t i = 0; i < tags.size(); ++i) {
    auto it = std::find_if(rows_.begin(), rows_.end(),
                           [&](const TAttributeRow& r) { return r.Tag == tags[i]; });
    // Each index keeps its column; only the row moves.
    after.push_back(index(static_cast<int>(it - rows_.begin()), before[i].column()));
  }
  // The indexes must be updated before layoutChanged, so views read the new positions.
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace kalvex
