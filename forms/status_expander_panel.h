#pragma once
// One status panel of the Overview page: a rounded panel whose gradient top bar
// carries the title, the status caption and an expand or collapse picture, and
// whose body shows a picture and the detail sentence. 32 high collapsed, 128 expanded.

#include <QFrame>
#include <QLabel>

#include "desktop/status_texts.h"
#include "forms/vesk_label.h"

namespace kalvex {

// A horizontal gradient from the status colour to white, rounded at the top.
class TGradientBar : public QWidget {
  Q_OBJECT

 public:
  explicit TGradientBar(QWidget* parent = nullptr);
  QColor FillColor() const { return fill_; }
  void SetFillColor(const QColor& color);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor fill_{190, 206, 173};
};

// A picture that reports clicks (the expand and collapse pictures).
class TClickPicture : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TStatusExpanderPanel : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kCollapsedHeight = 32;
  static constexpr int kExpandedHeight = 128;

  // `name` is the component prefix ("health", "performance", "temp"), `top` the top
  // bar's name, `status` and `details` the labels' names; `picture` a file in DataPath.
  TStatusExpanderPanel(const QString& title, const QString& panelName, const QString& topName,
                       const QString& expandName, const QString& statusName,
                       const QString& detailsName, const QString& picture,
                       QWidget* parent = nullptr);

  bool Expanded() const { return expanded_; }
  void SetExpanded(bool expanded);
  // Colour, caption and detail sentence of a panel status.
  void ShowStatus(const TPanelStatus& status);
  TGradientBar* TopBar() const { return top_; }
  QLabel* StatusLabel() const { return status_; }
  QLabel* DetailsLabel() const { return details_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Arrange();

  TGradientBar* top_;
  TVeskLabelGDIP* title_;
  QLabel* status_;
  TClickPicture* expand_;
  TClickPicture* collapse_;
  QLabel* picture_;
  QLabel* details_;
  bool expanded_ = false;
};

}  // namespace kalvex
