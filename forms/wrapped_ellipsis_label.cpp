/*
 * Lays out the plain text with QTextLayout at the given width and paints the resulting lines from
 * the top, one line spacing apart.
 */
#include "forms/wrapped_ellipsis_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

namespace kalvex {

TWrappedEllipsisLabel::TWrappedEllipsisLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QStringList TWrappedEllipsisLabel::VisibleLines(int width, int height) const {
  const QFontMetrics metrics(font());
  // As many whole lines as the height holds, and at least one: 50 pixels at a spacing of 16 give
  // 3.
  const int maxLines = std::max(1, height / metrics.lineSpacing());
  QString text = this->text();
  text.replace(QLatin1Char('\r'), QString());
  // replace works in place, so text itself now holds the line separators the layout breaks at. The
  // lines taken from it below remove them again.
  QTextLayout layout(text.replace(QLatin1Char('\n'), QChar::LineSeparator), font());
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QStringList lines;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    if (lines.size() + 1 == maxLines) {  // the last line that fits takes the rest
      // The remaining text, with hard breaks turned into spaces, is elided to one line; if it
      // fits, it is kept whole.
      const QString rest = text.mid(line.textStart()).replace(QChar::LineSeparator, ' ');
      lines << metrics.elidedText(rest, Qt::ElideRight, width);
      break;
    }
    lines << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
  }
  layout.endLayout();
  return lines;
}

void TWrappedEllipsisLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  const QRect area = contentsRect();
  const QFontMetrics metrics(font());
  int y = area.top() + metrics.ascent();
  for (const QString& line : VisibleLines(area.width(), area.height())) {
    painter.drawText(area.left(), y, line);
    y += metrics.lineSpacing();
  }
}

}  // namespace kalvex
