/*
 * Draws and lays out a status panel by hand: Arrange places every child at fixed coordinates and
 * runs on each resize and each expand or collapse. SetExpanded switches the fixed height between
 * kCollapsedHeight and kExpandedHeight. Collapsed, only the top bar with its expand picture is in
 * view; expanded, the collapse picture, the body picture and the details show. A left-button
 * release inside an expand or collapse picture makes TClickPicture emit clicked, which calls
 * SetExpanded. ShowStatus changes only the bar colour and the two texts, not the layout.
 */
#include "forms/status_expander_panel.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "desktop/program_paths.h"
#include "forms/main_window_style.h"

namespace kalvex {
namespace {

constexpr int kTopHeight = 30;
constexpr int kRadius = 3;

// Example: "expand_20" loads DataPath() + "expand_20.png"; a missing file gives a null pixmap.
QPixmap DataPicture(const QString& name) {
  return QPixmap(QString::fromStdString(DataPath()) + name + ".png");
}

// A rectangle with only its top corners rounded.
QPainterPath TopRounded(const QRectF& r, qreal radius) {
  // The path starts at the bottom left and goes up. It curves through each top corner with a
  // quadratic curve whose control point is the corner itself, and closes with a straight bottom
  // edge, so the bottom corners stay square.
  QPainterPath path;
  path.moveTo(r.left(), r.bottom());
  path.lineTo(r.left(), r.top() + radius);
  path.quadTo(r.left(), r.top(), r.left() + radius, r.top());
  path.lineTo(r.right() - radius, r.top());
  path.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
  path.lineTo(r.right(), r.bottom());
  path.closeSubpath();
  return path;
}

}  // namespace

TGradientBar::TGradientBar(QWidget* parent) : QWidget(parent) {}

void TGradientBar::SetFillColor(const QColor& color) {
  fill_ = color;
  update();
}

void TGradientBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, width(), 0);
  gradient.setColorAt(0, fill_);
  gradient.setColorAt(1, Qt::white);
  // The half-pixel insets put the left, right and top edges on pixel centres for antialiasing; the
  // bottom stays flush because the bar only fills and draws no edge there.
  painter.fillPath(TopRounded(QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0), kRadius), gradient);
}

void TClickPicture::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs the left button released inside the picture; dragging out before the release
  // gives no signal.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
  QLabel::mouseReleaseEvent(event);
}

TStatusExpanderPanel::TStatusExpanderPanel(const QString& title, const QString& panelName,
                                           const QString& topName, const QString& expandName,
                                           const QString& statusName, const QString& detailsName,
                                           const QString& picture, QWidget* parent)
    : QFrame(parent),
      top_(new TGradientBar(this)),
      title_(new TVeskLabelGDIP(top_)),
      status_(new QLabel(top_)),
      expand_(new TClickPicture(top_)),
      collapse_(new TClickPicture(top_)),
      picture_(new QLabel(this)),
      details_(new QLabel(this)) {
  setObjectName(panelName);
  top_->setObjectName(topName);
  title_->setObjectName(topName + "_title");
  title_->setFont(PanelFont(16));
  title_->setStyleSheet(QStringLiteral("color: #004a6f;"));
  title_->SetCaption(title);
  status_->setObjectName(statusName);
  status_->setTextFormat(Qt::PlainText);
  status_->setFont(PanelFont(16));
  status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  for (TClickPicture* p : {expand_, collapse_}) {
    p->setCursor(Qt::PointingHandCursor);
    p->setFixedSize(20, 20);
  }
  expand_->setObjectName("img_" + expandName + "expand");
  expand_->setPixmap(DataPicture("expand_20"));
  collapse_->setObjectName("img_" + expandName + "collapse");
  collapse_->setPixmap(DataPicture("collapse_20"));
  connect(expand_, &TClickPicture::clicked, this, [this] { SetExpanded(true); });
  connect(collapse_, &TClickPicture::clicked, this, [this] { SetExpanded(false); });
  picture_->setPixmap(DataPicture(picture));
  picture_->setFixedSize(66, 66);
  details_->setObjectName(detailsName);
  details_->setTextFormat(Qt::PlainText);
  details_->setWordWrap(true);
  details_->setFont(PanelFont(15));
  details_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Starting collapsed sets the fixed height to 32 and arranges the children.
  SetExpanded(false);
}

QSize TStatusExpanderPanel::sizeHint() const {
  return {400, expanded_ ? kExpandedHeight : kCollapsedHeight};
}

void TStatusExpanderPanel::SetExpanded(bool expanded) {
  expanded_ = expanded;
  expand_->setVisible(!expanded);
  collapse_->setVisible(expanded);
  picture_->setVisible(expanded);
  details_->setVisible(expanded);
  setFixedHeight(expanded ? kExpandedHeight : kCollapsedHeight);
  // Arrange is called directly because a height change alone may leave the width, and so the
  // positions, as they were.
  Arrange();
}

void TStatusExpanderPanel::ShowStatus(const TPanelStatus& status) {
  top_->SetFillColor(status.FillColor);
  status_->setText(QString::fromStdString(status.Caption));
  details_->setText(QString::fromStdString(status.Detail));
}

void TStatusExpanderPanel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Arrange();
}

void TStatusExpanderPanel::Arrange() {
  top_->setGeometry(1, 1, width() - 2, kTopHeight);
  title_->move(15, 5);
  // Example: at a panel width of 400 the bar is 398 wide and right is 390, so both pictures sit at
  // x 370. The status label spans 123 to 358, which leaves a 12-pixel gap before the pictures.
  const int right = top_->width() - 8;
  expand_->move(right - 20, 5);
  collapse_->move(right - 20, 5);
  status_->setGeometry(right - 20 - 12 - 235, 0, 235, kTopHeight);
  picture_->move(15, 39);
  // The details width never drops below 50: at a panel width of 400 it is 276, and below 174 it
  // stays 50.
  details_->setGeometry(100, 39, std::max(50, width() - 100 - 24), 80);
}

// The body is filled with a vertical gradient from white to light grey, and its outline is drawn
// in light blue with half-pixel insets on all sides.
void TStatusExpanderPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, height());
  fill.setColorAt(0, Qt::white);
  fill.setColorAt(1, QColor(0xF2, 0xF2, 0xF2));
  painter.setPen(QColor(0x99, 0xCC, 0xFF));
  painter.setBrush(fill);
  painter.drawPath(TopRounded(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius));
}

}  // namespace kalvex
