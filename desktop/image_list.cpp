/*
 * Holds pictures loaded once from PNG files in the data folder, addressed by their position in the
 * name list, and hands them out as images or as icons for item views. Icons are built lazily and
 * cached per index, so repeated paints reuse one QIcon.
 */
#include "desktop/image_list.h"

#include <QPixmap>

#include "desktop/program_paths.h"

namespace kalvex {

TImageList::TImageList(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    images_.emplace_back(QString::fromStdString(DataPath() + name + ".png"));
  }
}

QImage TImageList::Image(int index) const {
  return index >= 0 && index < Count() ? images_[index] : QImage();
}

QIcon TImageList::Icon(int index) const {
  if (index < 0 || index >= Count() || images_[index].isNull()) return QIcon();
  // The cache takes the images' size on the first request; the range check above keeps index
  // inside it.
  if (icons_.empty()) icons_.resize(images_.size());
  if (icons_[index].isNull()) icons_[index] = QIcon(QPixmap::fromImage(images_[index]));
  return icons_[index];
}

QVariant CellImageData(const TImageList* images, int image, int role) {
  if (role == kImageIndexRole) return image;
  // A negative index, no list, or any role but decoration gives an empty QVariant, which views
  // draw as no picture.
  if (role != Qt::DecorationRole || image < 0 || images == nullptr) return {};
  return images->Icon(image);
}

const std::vector<std::string>& SmartImageNames() {
  static const std::vector<std::string> names = {
      "smart_ok_16",      "smart_warning_16", "smart_critical_16",       "smart_info_16",
      "smart_perform_16", "smart_health_16",  "smart_health_perform_16", "smart_drive_16"};
  return names;
}

const std::vector<std::string>& RibbonImageNames() {
  static const std::vector<std::string> names = {
      "symmetric_network_32", "cache_info_32", "configuration_32", "info_32",
      "hard_disk_32",         "help_32",       "world_32",         "emergency_config_32",
      "icon_health_perform"};
  return names;
}

const std::vector<std::string>& PageImageNames() {
  static const std::vector<std::string> names = {"info_16", "hard_disk_16"};
  return names;
}

}  // namespace kalvex
