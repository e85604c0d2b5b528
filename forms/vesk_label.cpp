/*
 * A background-less caption widget whose look comes from one rebuilt drawing font. RebuildFont
 * picks the disabled, hover or plain widget font and colour, turns it into a pixel-sized smoothed
 * font, and then re-sizes the widget. Measuring, DisplayText and painting each build that font on
 * first use. Font, palette and enable changes rebuild it, and so do mouse crossings when Hover is
 * on. Auto width sizes the widget to the measured caption plus the shadow's pixel; a fixed width
 * may instead end the caption with an ellipsis. Mouse events go to the optional std::function
 * handlers.
 */
#include "forms/vesk_label.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace kalvex {
namespace {

const QString kEllipsis = QStringLiteral("...");

// The character height in pixels of a font given in pixels or in points.
int PixelHeight(const QFont& font, int dpi) {
  if (font.pixelSize() > 0) return font.pixelSize();
  // Points are 1/72 inch: 9 points at 96 dpi give 9 * 96 / 72 = 12 pixels.
  return static_cast<int>(std::lround(font.pointSizeF() * dpi / 72.0));
}

// Only bold and underline are carried over; italic and strike-out are not.
QFont DrawingFontOf(const QFont& source, int dpi) {
  QFont font(source.family());
  // At least one pixel, so a size of zero still yields a usable font.
  font.setPixelSize(std::max(1, PixelHeight(source, dpi)));
  font.setBold(source.bold());
  font.setUnderline(source.underline());
  font.setItalic(false);
  // Greyscale anti-aliasing without hinting by default; ClearTypeFont lifts the sub-pixel
  // restriction when painting.
  font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// Sub-pixel rendering for `at_cleartype`, with the hinting of the measurement:
// grid-fitted glyphs are wider at some sizes, and auto width would cut them.
QFont ClearTypeFont(QFont font) {
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

}  // namespace

TVeskLabelGDIP::TVeskLabelGDIP(QWidget* parent) : QWidget(parent) {
  // No background is filled, so the parent shows through around the glyphs.
  setAttribute(Qt::WA_NoSystemBackground);
  setAutoFillBackground(false);
  setMouseTracking(true);  // OnMouseMove also without a button held
  resize(100, 16);
}

void TVeskLabelGDIP::SetCaption(const QString& value) {
  if (value == FCaption) return;
  const int oldWidth = width();
  FCaption = value;
  AutoSize();
  // With RightAlign the right edge stays put: an old width of 100 and a new one of 80 move x right
  // by 20.
  if (FRightAlign) move(x() + oldWidth - width(), y());
  update();
}

void TVeskLabelGDIP::SetAutoWidth(bool value) {
  FAutoWidth = value;
  AutoSize();
  update();
}

void TVeskLabelGDIP::SetEndEllipsis(bool value) {
  FEndEllipsis = value;
  update();
}

void TVeskLabelGDIP::SetShadow(bool value) {
  FShadow = value;
  AutoSize();
  update();
}

void TVeskLabelGDIP::SetShadowColor(const QColor& value) {
  FShadowColor = value;
  update();
}

void TVeskLabelGDIP::SetAntiAliasingType(TAntiAliasingType value) {
  FAntiAliasingType = value;
  update();
}

void TVeskLabelGDIP::SetHover(bool value) {
  FHover = value;
  update();
}

void TVeskLabelGDIP::SetHoverFont(const TLabelFont& value) {
  FHoverFont = value;
  update();
}

void TVeskLabelGDIP::SetDisabledFont(const TLabelFont& value) {
  FDisabledFont = value;
  update();
}

void TVeskLabelGDIP::RebuildFont() {
  if (!isEnabled()) {
    // Disabled wins over hover, and the hover font is used only while the mouse is inside.
    FCurrentFont = FDisabledFont;
  } else if (FMouseIsInside && FHover) {
    FCurrentFont = FHoverFont;
  } else {
    FCurrentFont = {font(), palette().color(QPalette::Normal, QPalette::WindowText)};
  }
  GDIP_Font = DrawingFontOf(FCurrentFont.Font, logicalDpiY());
  GDIP_SolidBrush = FCurrentFont.Color;
  // Set before AutoSize, whose MeasureCaption would otherwise call RebuildFont again.
  FFontBuilt = true;
  AutoSize();
  update();
}

double TVeskLabelGDIP::MeasureWidth(const QString& text) const {
  return QFontMetricsF(GDIP_Font).horizontalAdvance(text) + (FShadow ? 1 : 0);
}

QSize TVeskLabelGDIP::MeasureCaption() {
  if (!HasDrawingFont()) RebuildFont();
  // Without a parent the size is (0, 0), which AutoSize ignores, so the widget keeps its size.
  if (parentWidget() == nullptr) return {0, 0};
  const double shadow = FShadow ? 1 : 0;
  const QFontMetricsF metrics(GDIP_Font);
  return {static_cast<int>(std::lround(metrics.horizontalAdvance(FCaption) + shadow)),
          static_cast<int>(std::lround(metrics.height() + shadow))};
}

void TVeskLabelGDIP::AutoSize() {
  if (!FAutoWidth) return;
  const QSize measured = MeasureCaption();
  // An empty caption measures zero wide and so never shrinks the widget.
  if (measured.width() > 0 && measured.height() > 0) resize(measured);
}

void TVeskLabelGDIP::Loaded() { AutoSize(); }

QString TVeskLabelGDIP::EllipsisText(const QString& caption, double width, const TMeasure& measure) {
  QString candidate = caption;
  QString kept = caption;
  // Takes one character at a time off the end. With ten pixels per character and width 50,
  // "abcdef" tries "abcde...", "abcd..." and "abc...", then stops at "ab..." (50). The size check
  // stops the loop at "..." alone once nothing is left.
  while (measure(candidate) > width && candidate.size() > 3) {
    kept.chop(1);
    candidate = kept + kEllipsis;
  }
  return kept + kEllipsis;
}

QString TVeskLabelGDIP::DisplayText() {
  if (!HasDrawingFont()) RebuildFont();
  // Auto width makes the widget as wide as the caption, so only a fixed width can cut it.
  if (!FEndEllipsis || FAutoWidth || MeasureWidth(FCaption) <= width()) return FCaption;
  return EllipsisText(FCaption, width(), [this](const QString& text) { return MeasureWidth(text); });
}

void TVeskLabelGDIP::paintEvent(QPaintEvent*) {
  if (!HasDrawingFont()) RebuildFont();
  if (FCaption.isEmpty()) return;
  const QString text = DisplayText();
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(FAntiAliasingType == at_cleartype ? ClearTypeFont(GDIP_Font) : GDIP_Font);
  // Drawing at the ascent puts the top of the glyphs at the widget's top edge.
  const double baseline = QFontMetricsF(painter.font()).ascent();
  // The shadow is drawn first, one pixel down and right, so the caption covers it.
  if (FShadow) {
    painter.setPen(FShadowColor);
    painter.drawText(QPointF(1, 1 + baseline), text);
  }
  painter.setPen(GDIP_SolidBrush);
  painter.drawText(QPointF(0, baseline), text);
}

void TVeskLabelGDIP::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::EnabledChange:
      RebuildFont();
      break;
    default:
      break;
  }
  QWidget::changeEvent(event);
}

void TVeskLabelGDIP::MouseCrossing(bool inside, const TNotifyEvent& handler) {
  // The flag is set before the rebuild so it picks the hover font on entering and drops it on
  // leaving; the handler then sees the new font.
  FMouseIsInside = inside;
  if (FHover) RebuildFont();
  if (handler) handler(this);
  if (FHover) update();
}

void TVeskLabelGDIP::enterEvent(QEnterEvent* event) {
  MouseCrossing(true, OnMouseEnter);
  QWidget::enterEvent(event);
}

void TVeskLabelGDIP::leaveEvent(QEvent* event) {
  MouseCrossing(false, OnMouseLeave);
  QWidget::leaveEvent(event);
}

void TVeskLabelGDIP::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (OnMouseDown) OnMouseDown(this, event->button(), event->modifiers(), at.x(), at.y());
  QWidget::mousePressEvent(event);
}

void TVeskLabelGDIP::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (OnMouseMove) OnMouseMove(this, event->buttons(), event->modifiers(), at.x(), at.y());
  QWidget::mouseMoveEvent(event);
}

// The click comes first, then the release, as the framework's controls order them.
void TVeskLabelGDIP::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // Only a left release inside the widget counts as a click, so dragging out before releasing
  // cancels it.
  if (event->button() == Qt::LeftButton && rect().contains(at) && OnClick) OnClick(this);
  if (OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), at.x(), at.y());
  QWidget::mouseReleaseEvent(event);
}

void TVeskLabelGDIP::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnDblClick) OnDblClick(this);
  QWidget::mouseDoubleClickEvent(event);
}

}  // namespace kalvex
