#pragma once
// TBusyIndicator: a small spinning ring of blocks that shows work in progress.

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace kalvex {

class TBusyIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit TBusyIndicator(QWidget* parent = nullptr);

  void SetBlockColor(const QColor& color) { FBlockColor = color; }
  // Pixels kept free around the ring.
  void SetMargin(int margin) { FMargin = margin; }
  int Position() const { return FPosition; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  static constexpr int kBlocks = 8;
  QTimer FTimer;
  QColor FBlockColor = QColor(192, 192, 192);
  int FMargin = 4;
  int FPosition = 0;
};

}  // namespace kalvex
