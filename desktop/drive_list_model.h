#pragma once
// The drive list: one row per valid drive client, which the list owns. Row texts
// are those of the latest rebuild, each shown on one visible line and elided when
// long; the status pictures of the Health, Performance and Temperature cells are
// evaluated whenever they are asked for, with the thresholds of that moment.

#include <QAbstractTableModel>
#include <QString>
#include <memory>
#include <vector>

#include "desktop/image_list.h"
#include "desktop/smart_item.h"

namespace kalvex {

class TDriveListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Columns: Device, Partitions, Capacity, Health, Performance, Temperature.
  static constexpr int kColumnCount = 6;
  static constexpr int ImageIndexRole = kImageIndexRole;

  explicit TDriveListModel(const TImageList* images = nullptr, QObject* parent = nullptr);
  ~TDriveListModel() override;

  // Frees every row's client and removes the rows.
  void Clear();
  // Adds a row for a valid client: caption, drive letters, size and the three status texts.
  void AddDrive(std::unique_ptr<TSmartItem> item);
  // The client of a row; nullptr outside the list.
  TSmartItem* Item(int row) const;

  // The picture of a sub-item (1 Partitions ... 5 Temperature): the status level of
  // Health, Performance and Temperature, -1 for the others.
  static int SubItemImage(const TSmartItem& item, int subItem);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct Row {
    std::unique_ptr<TSmartItem> Item;
    std::vector<QString> Texts;  // as shown: one visible line, elided
  };
  int ImageIndex(int row, int column) const;

  const TImageList* images_;
  std::vector<Row> rows_;
};

}  // namespace kalvex
