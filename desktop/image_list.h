#pragma once
// A list of same-sized pictures addressed by index, loaded from PNG files under
// DataPath (the form's image lists).

#include <QIcon>
#include <QImage>
#include <QVariant>
#include <string>
#include <vector>

namespace kalvex {

class TImageList {
 public:
  TImageList() = default;
  // Loads DataPath() + name + ".png" for every name; a missing file gives an empty
  // picture at its index.
  explicit TImageList(const std::vector<std::string>& names);
  int Count() const { return static_cast<int>(images_.size()); }
  // The picture at `index`; an empty one outside the list.
  QImage Image(int index) const;
  // The picture as an icon, made once (views ask for it at every paint).
  QIcon Icon(int index) const;

 private:
  std::vector<QImage> images_;
  mutable std::vector<QIcon> icons_;  // made on first use: icons need the GUI application
};

// The role a model answers with the index of a cell's picture (-1 for none).
inline constexpr int kImageIndexRole = Qt::UserRole + 1;
// A cell's picture `image` for a model's data: its icon from `images` for
// Qt::DecorationRole, the index for kImageIndexRole, nothing for other roles or no picture.
QVariant CellImageData(const TImageList* images, int image, int role);

// img_smart, 16 x 16: OK, warning, critical, information, performance, health,
// health and performance, drive (TSmartImage).
const std::vector<std::string>& SmartImageNames();
// img_ribbon, 32 x 32, in the order of the ribbon's image indexes.
const std::vector<std::string>& RibbonImageNames();
// img_pages, 16 x 16: information, hard disk.
const std::vector<std::string>& PageImageNames();

}  // namespace kalvex
