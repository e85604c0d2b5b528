/*
 * THTMLabel shows rich text and sends link clicks to ShellOpen instead of Qt's own opener.
 * SetColors stores the link colour and re-renders the stored HTML, so text already shown takes the
 * new colour.
 */
#include "forms/html_label.h"

#include "platform/shell/shell_execute.h"

namespace kalvex {

THTMLabel::THTMLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::RichText);
  // With external opening off, only the linkActivated handler below opens a link, so each click
  // opens it once.
  setOpenExternalLinks(false);
  setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(this, &QLabel::linkActivated, this,
          [](const QString& link) { ShellOpen(link.toStdString()); });
}

void THTMLabel::SetColors(const QColor& text, const QColor& link) {
  QPalette colors = palette();
  colors.setColor(QPalette::WindowText, text);
  colors.setColor(QPalette::Link, link);
  colors.setColor(QPalette::LinkVisited, link);
  setPalette(colors);
  FLinkColor = link;
  SetHTML(FHTML);
}

// Rich text takes link colours from a style sheet, not from the widget's palette.
void THTMLabel::SetHTML(const QString& html) {
  FHTML = html;
  setText(QString("<style>a { color: %1; }</style>%2").arg(FLinkColor.name(), html));
}

}  // namespace kalvex
