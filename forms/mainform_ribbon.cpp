/*
 * Builds the main window's ribbon out of plain Qt widgets and records every widget in the caller's
 * TRibbonParts, so the window can reach the buttons afterwards. BuildRibbon stacks a fixed-height
 * header panel above a single tool-bar page. BuildPage first creates all nine large buttons with
 * LargeButton, then ToolBar moves them into three captioned groups of three, with thin frames
 * between the groups. The two style sheets set on the header and the page do all the styling, and
 * the ToolBarCaption and ToolBarSeparator class properties are what those sheets match.
 * THeaderPanel paints its own two-part gradient from the colours last given to SetFill.
 */
#include "forms/mainform_ribbon.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include "forms/main_window_style.h"

namespace kalvex {
namespace {

// Height of the whole ribbon. The column has no margins or spacing, so after the 87-pixel header
// the tool-bar page gets the remaining 103 pixels.
constexpr int kRibbonHeight = 190;
constexpr int kHeaderHeight = 87;

// The background rule is scoped to the page by its object name. The class selectors match the
// dynamic "class" property that ToolBar and Separator set.
const char* const kToolBarStyle =
    "QWidget#ribbonpage_monitor { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
    " stop:0 #fafafa, stop:1 #e8e8e7); border-bottom: 1px solid #c8c7c5; }"
    "QToolButton { border: 1px solid transparent; border-radius: 4px; padding: 2px 4px;"
    " color: #2e3436; }"
    "QToolButton:hover { background: #e3eefb; border-color: #a9c8ee; }"
    "QToolButton:pressed, QToolButton:checked { background: #cfe0f7; border-color: #7fa9e0; }"
    "QLabel.ToolBarCaption { color: #6b6a68; }"
    "QFrame.ToolBarSeparator { background: #cfcecc; }";

// This sheet is set on the header panel, so it reaches the three caption buttons. Only the close
// button is singled out, by its object name, for its own hover colour.
const char* const kCaptionButtonStyle =
    "QToolButton { color: #f2f2f2; background: transparent; border: none; font-size: 14px; }"
    "QToolButton:hover { background: #5c5c5c; }"
    "QToolButton#btn_close:hover { background: #c01c28; }";

// The caption arrives untranslated and is translated here in the "Ribbon" context, which must
// match the QT_TRANSLATE_NOOP marks at the call sites. NoFocus means a click leaves keyboard focus
// where it was.
QToolButton* LargeButton(QWidget* parent, const char* name, const char* caption,
                         const TImageList& images, int image) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(QCoreApplication::translate("Ribbon", caption));
  button->setIcon(images.Icon(image));
  button->setIconSize(QSize(32, 32));
  button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  button->setFont(RibbonFont(12));
  button->setFixedHeight(68);
  button->setMinimumWidth(64);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// A tool bar: its buttons in a row and its caption centred below them.
QWidget* ToolBar(QWidget* parent, const char* name, const QString& caption,
                 const std::vector<QToolButton*>& buttons) {
  auto* bar = new QWidget(parent);
  bar->setObjectName(name);
  auto* column = new QVBoxLayout(bar);
  column->setContentsMargins(6, 6, 6, 2);
  column->setSpacing(2);
  auto* row = new QHBoxLayout();
  row->setSpacing(2);
  for (QToolButton* button : buttons) {
    // The buttons were created with the page as parent. Reparenting hands them to the bar, so
    // deleting the bar deletes them too.
    button->setParent(bar);
    row->addWidget(button);
  }
  column->addLayout(row);
  // The stretch pushes the caption to the bottom of the bar, whatever height the button row has.
  column->addStretch();
  auto* label = new QLabel(caption, bar);
  label->setProperty("class", "ToolBarCaption");
  // Plain text, so a caption is never taken as rich text.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignHCenter);
  label->setFont(RibbonFont(11));
  column->addWidget(label);
  return bar;
}

// A one-pixel-wide frame with no colour of its own. It shows only through the page sheet's
// ToolBarSeparator rule.
QFrame* Separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setProperty("class", "ToolBarSeparator");
  line->setFixedWidth(1);
  return line;
}

// A fixed 40 by 28 text button. The glyph is its text and the hint is only its tooltip.
QToolButton* CaptionButton(QWidget* parent, const char* name, const QString& glyph,
                           const QString& hint) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText(glyph);
  button->setToolTip(hint);
  button->setFixedSize(40, 28);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

void BuildHeader(QWidget* ribbon, TRibbonParts& parts) {
  parts.pn_header = new THeaderPanel(ribbon);
  parts.pn_header->setObjectName("pn_header");
  parts.pn_header->setFixedHeight(kHeaderHeight);
  parts.pn_header->setStyleSheet(kCaptionButtonStyle);
  parts.img_header = new QLabel(parts.pn_header);
  parts.img_header->setObjectName("img_header");
  // The header picture is placed at a fixed position outside the layout. The layout below manages
  // only the caption buttons.
  parts.img_header->setGeometry(18, 3, 338, 80);
  auto* buttons = new QHBoxLayout(parts.pn_header);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  // The leading stretch pushes the three caption buttons to the right edge of the header.
  buttons->addStretch();
  parts.btn_minimize = CaptionButton(parts.pn_header, "btn_minimize", "\u2013",
                                     QCoreApplication::translate("Ribbon", "Minimize"));
  parts.btn_maximize = CaptionButton(parts.pn_header, "btn_maximize", "\u25a1",
                                     QCoreApplication::translate("Ribbon", "Maximize"));
  parts.btn_close = CaptionButton(parts.pn_header, "btn_close", "\u2715",
                                  QCoreApplication::translate("Ribbon", "Close"));
  for (QToolButton* b : {parts.btn_minimize, parts.btn_maximize, parts.btn_close}) {
    // AlignTop pins the buttons to the top of the 87-pixel header instead of centring them
    // vertically.
    buttons->addWidget(b, 0, Qt::AlignTop);
  }
}

void BuildPage(QWidget* ribbon, const TImageList& images, TRibbonParts& parts) {
  QWidget* page = parts.ribbonpage_monitor = new QWidget(ribbon);
  page->setObjectName("ribbonpage_monitor");
  // Lets the page sheet's gradient background and bottom border be drawn on this plain QWidget.
  page->setAttribute(Qt::WA_StyledBackground);
  page->setStyleSheet(kToolBarStyle);
  parts.btn_smart =
      LargeButton(page, "btn_smart", QT_TRANSLATE_NOOP("Ribbon", "Refresh"), images, 1);
  parts.btn_overview =
      LargeButton(page, "btn_overview", QT_TRANSLATE_NOOP("Ribbon", "Overview"), images, 4);
  parts.AdvToolBarButton8 =
      LargeButton(page, "AdvToolBarButton8", QT_TRANSLATE_NOOP("Ribbon", "Details"), images, 8);
  parts.btn_alarms =
      LargeButton(page, "btn_alarms", QT_TRANSLATE_NOOP("Ribbon", "Alarm Settings"), images, 7);
  parts.btn_settings =
      LargeButton(page, "btn_settings", QT_TRANSLATE_NOOP("Ribbon", "General Settings"), images, 2);
  parts.btn_remote =
      LargeButton(page, "btn_remote", QT_TRANSLATE_NOOP("Ribbon", "Remote Monitor"), images, 0);
  // Remote Monitor is the only checkable button, so it alone can stay down and take the :checked
  // style.
  parts.btn_remote->setCheckable(true);
  parts.AdvToolBarButton5 =
      LargeButton(page, "AdvToolBarButton5", QT_TRANSLATE_NOOP("Ribbon", "Help"), images, 5);
  parts.cmd_About = LargeButton(page, "cmd_About", QT_TRANSLATE_NOOP("Ribbon", "About"), images, 3);
  parts.AdvToolBarButton4 =
      LargeButton(page, "AdvToolBarButton4", QT_TRANSLATE_NOOP("Ribbon", "Website"), images, 6);
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(4);
  // The "S.M.A.R.T" caption is passed as it stands, while the other two captions are translated.
  row->addWidget(ToolBar(page, "AdvToolBar1", "S.M.A.R.T",
                         {parts.btn_smart, parts.btn_overview, parts.AdvToolBarButton8}));
  row->addWidget(Separator(page));
  row->addWidget(ToolBar(page, "AdvToolBar2", QCoreApplication::translate("Ribbon", "Options"),
                         {parts.btn_alarms, parts.btn_settings, parts.btn_remote}));
  row->addWidget(Separator(page));
  row->addWidget(ToolBar(page, "AdvToolBar3",
                         QCoreApplication::translate("Ribbon", "Help & Support"),
                         {parts.AdvToolBarButton5, parts.cmd_About, parts.AdvToolBarButton4}));
  row->addWidget(Separator(page));
  // The trailing stretch keeps the three bars packed against the left side.
  row->addStretch();
}

}  // namespace

// Stores the four colours and schedules a repaint. Until this is called, all four are
// default-constructed QColors.
void THeaderPanel::SetFill(const QColor& color, const QColor& colorTo, const QColor& mirror,
                           const QColor& mirrorTo) {
  color_ = color;
  colorTo_ = colorTo;
  mirror_ = mirror;
  mirrorTo_ = mirrorTo;
  update();
}

// Splits the height at half, and on odd heights the lower part gets the extra row. For example, 87
// gives 43 rows to the colour gradient and 44 to the mirror gradient.
void THeaderPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int half = height() / 2;
  QLinearGradient top(0, 0, 0, half);
  top.setColorAt(0, color_);
  top.setColorAt(1, colorTo_);
  painter.fillRect(0, 0, width(), half, top);
  QLinearGradient bottom(0, half, 0, height());
  bottom.setColorAt(0, mirror_);
  bottom.setColorAt(1, mirrorTo_);
  painter.fillRect(0, half, width(), height() - half, bottom);
}

QWidget* BuildRibbon(QWidget* parent, const TImageList& images, TRibbonParts& parts) {
  auto* ribbon = new QWidget(parent);
  ribbon->setObjectName("mainribbon");
  ribbon->setFixedHeight(kRibbonHeight);
  auto* column = new QVBoxLayout(ribbon);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Each builder creates its widget and stores it in parts before it is added to the column. Order
  // of addition sets the stacking: header on top, page below.
  BuildHeader(ribbon, parts);
  column->addWidget(parts.pn_header);
  BuildPage(ribbon, images, parts);
  column->addWidget(parts.ribbonpage_monitor);
  return ribbon;
}

}  // namespace kalvex
