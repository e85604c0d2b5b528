#include "desktop/drive_list_model.h"

#include <QCoreApplication>

#include "desktop/attribute_rows.h"
#include "desktop/status_texts.h"
#include "platform/text/visible_text.h"

namespace kalvex {

namespace {

// A cell shows at most this many characters (an ATA model name has up to 40), so that
// one long text from a drive cannot push the status columns out of the window.
constexpr qsizetype kMaxCellCharacters = 48;

// The cell's text as the list shows it: one visible line, elided at the end.
QString CellText(const std::string& text) {
  QString shown = QString::fromStdString(VisibleText(text));
  if (shown.size() <= kMaxCellCharacters) return shown;
  qsizetype keep = kMaxCellCharacters - 1;
  if (shown.at(keep - 1).isHighSurrogate()) --keep;  // never half a character
  return shown.left(keep) + QChar(0x2026);
}

}  // namespace

TDriveListModel::TDriveListModel(const TImageList* images, QObject* parent)
    : QAbstractTableModel(parent), images_(images) {}

TDriveListModel::~TDriveListModel() = default;

void TDriveListModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

void TDriveListModel::AddDrive(std::unique_ptr<TSmartItem> item) {
  const TSmartItem& drive = *item;
  // Shown as they are now: the view asks for them on every paint and column sizing.
  std::vector<QString> texts;
  for (const std::string& text :
       {drive.Caption(), drive.DriveString(), FormatSize(drive.Capacity()),
        StatusText(sk_health, drive.Health()), StatusText(sk_performance, drive.Performance()),
        StatusText(sk_temperature, drive.Temperature())}) {
    texts.push_back(CellText(text));
  }
  const int row = rowCount();
  beginInsertRows(QModelIndex(), row, row);
  rows_.push_back(Row{std::move(item), std::move(texts)});
  endInsertRows();
}

TSmartItem* TDriveListModel::Item(int row) const {
  return row >= 0 && row < rowCount() ? rows_[row].Item.get() : nullptr;
}

int TDriveListModel::SubItemImage(const TSmartItem& item, int subItem) {
  switch (subItem) {
    case 2:
      return StatusLevel(sk_health, item.Health());
    case 3:
      return StatusLevel(sk_performance, item.Performance());
    case 4:
      return StatusLevel(sk_temperature, item.Temperature());
    default:
      return -1;
  }
}

int TDriveListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TDriveListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

int TDriveListModel::ImageIndex(int row, int column) const {
  if (column == 0) return si_drive;
  return SubItemImage(*rows_[row].Item, column - 1);
}

QVariant TDriveListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return rows_[index.row()].Texts[index.column()];
    case Qt::DecorationRole:
    case ImageIndexRole:
      return CellImageData(images_, ImageIndex(index.row(), index.column()), role);
    default:
      return {};
  }
}

QVariant TDriveListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* const captions[kColumnCount] = {
      QT_TRANSLATE_NOOP("DriveList", "Device"),      QT_TRANSLATE_NOOP("DriveList", "Partitions"),
      QT_TRANSLATE_NOOP("DriveList", "Capacity"),    QT_TRANSLATE_NOOP("DriveList", "Health"),
      QT_TRANSLATE_NOOP("DriveList", "Performance"), QT_TRANSLATE_NOOP("DriveList", "Temperature")};
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= kColumnCount) {
    return {};
  }
  return QCoreApplication::translate("DriveList", captions[section]);
}

}  // namespace kalvex
