/*
 * Builds the restart prompt: a gradient header with a picture and an HTML title, a wrapping text,
 * a "do not remind" check box and a grey bar with two buttons. The ShowReboot overloads narrow
 * down to the one without arguments, which shows the window through tmr1Timer unless chk1 is
 * ticked; tmr1Timer focuses btn1, shows the window and moves it into the work area's bottom-right
 * corner. btn1 runs FOKClick, which by default restarts through FRestart; btn2 runs FCancelClick,
 * which by default hides the window and, unless chk1 is ticked, starts the single-shot tmr1 so
 * that tmr1Timer shows it again after kReminderMs. Once chk1 is ticked, neither the reminder nor a
 * later ShowReboot brings the window back.
 */
#include "forms/reboot_form.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "desktop/program_paths.h"
#include "forms/html_label.h"
#include "forms/pixel_font.h"
#include "forms/plain_label.h"
#include "platform/system/system_shutdown.h"

namespace kalvex {
namespace {

const char* const kTitle = "<b>Produkt</b> erfordert einen Neustart, um Änderungen zu aktivieren.";
const char* const kText =
    "Einige Änderungen, die Velmar Tuning am System vorgenommen hat werden erst wirksam, wenn Sie "
    "das System neu starten.\n\nStellen Sie sicher, dass Sie alle Dateien gespeichert haben, bevor "
    "Sie das System neu starten.";

// Both bar buttons get the same fixed 123 by 25 size; the object name lets them be found by name.
QPushButton* BarButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  button->setFixedSize(123, 25);
  return button;
}

}  // namespace

TGradientPanel::TGradientPanel(QColor outer, QColor middle, QColor border, QWidget* parent)
    : QWidget(parent), FOuter(outer), FMiddle(middle), FBorder(border) {}

// The gradient runs top to bottom with the outer colour at both edges and the middle colour at
// half height, so the panel looks mirrored about its middle line. The border rectangle is shrunk
// by one pixel on the right and bottom because a one-pixel pen would otherwise draw those two
// lines just outside the widget.
void TGradientPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QLinearGradient fill(0, 0, 0, height());
  fill.setColorAt(0, FOuter);
  fill.setColorAt(0.5, FMiddle);
  fill.setColorAt(1, FOuter);
  painter.fillRect(rect(), fill);
  painter.setPen(FBorder);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// The default handlers call btn1Click and btn2Click; ShowReboot can replace them.
Tfrmreboot::Tfrmreboot(std::shared_ptr<SystemRestart> restart)
    : TForm(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowStaysOnTopHint),
      FRestart(restart ? std::move(restart) : std::make_shared<LogindSystemRestart>()),
      FOKClick([this] { btn1Click(); }),
      FCancelClick([this] { btn2Click(); }) {
  setObjectName("frmreboot");
  setWindowTitle("Neustart erforderlich");
  setFont(PixelFont("MS Shell Dlg 2", 11));
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // CreateHeader and CreateButtonBar create AdvSmoothPanel1 and pnl1, so they must run before the
  // layout adds those widgets.
  CreateHeader();
  lbl_Text = new TLabel(kText, this);
  lbl_Text->setObjectName("lbl_Text");
  lbl_Text->setWordWrap(true);
  lbl_Text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  chk1 = new QCheckBox("Nicht mehr erinnern", this);
  chk1->setObjectName("chk1");
  CreateButtonBar();
  layout->addWidget(AdvSmoothPanel1);
  auto* middle = new QVBoxLayout();
  middle->setContentsMargins(15, 15, 15, 15);
  middle->addWidget(lbl_Text, 1);
  layout->addLayout(middle, 1);
  auto* box = new QVBoxLayout();
  box->setContentsMargins(15, 0, 15, 15);
  box->addWidget(chk1);
  layout->addLayout(box);
  layout->addWidget(pnl1);
  // Only btn2Click starts this timer, and its only effect is tmr1Timer.
  tmr1 = new QTimer(this);
  tmr1->setObjectName("tmr1");
  tmr1->setSingleShot(true);
  connect(tmr1, &QTimer::timeout, this, &Tfrmreboot::tmr1Timer);
  // The width is fixed while the height is at least 233 and otherwise follows the content through
  // adjustSize.
  setFixedWidth(439);
  setMinimumHeight(233);
  adjustSize();
}

Tfrmreboot::~Tfrmreboot() = default;

void Tfrmreboot::CreateHeader() {
  AdvSmoothPanel1 = new TGradientPanel(QColor(0xF5, 0xAF, 0x00), QColor(0xFD, 0xCD, 0x3F),
                                       QColor(0x8D, 0xB2, 0xE3), this);
  AdvSmoothPanel1->setObjectName("AdvSmoothPanel1");
  AdvSmoothPanel1->setFixedHeight(57);
  auto* row = new QHBoxLayout(AdvSmoothPanel1);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(8);
  img1 = new QLabel(AdvSmoothPanel1);
  img1->setObjectName("img1");
  // A missing file gives a null pixmap, and the label then shows nothing.
  img1->setPixmap(QPixmap(QString::fromStdString(DataPath() + "reboot_warning.png")));
  img1->setFixedSize(48, 48);
  lbl_Title = new THTMLabel(AdvSmoothPanel1);
  lbl_Title->setObjectName("lbl_Title");
  lbl_Title->setFont(PixelFont("Tahoma", 15));
  lbl_Title->SetColors(QColor(0x15, 0x5D, 0xA3), QColor(0x15, 0x5D, 0xA3));
  lbl_Title->setWordWrap(true);
  lbl_Title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lbl_Title->SetHTML(kTitle);
  lbl_Title->setFocusPolicy(Qt::NoFocus);  // the buttons take the focus first
  row->addWidget(img1);
  row->addWidget(lbl_Title, 1);
}

void Tfrmreboot::CreateButtonBar() {
  pnl1 = new QFrame(this);
  pnl1->setObjectName("pnl1");
  pnl1->setFixedHeight(40);
  pnl1->setAutoFillBackground(true);
  QPalette face = pnl1->palette();
  face.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
  pnl1->setPalette(face);
  bvl1 = new QFrame(pnl1);
  bvl1->setObjectName("bvl1");
  bvl1->setFrameShape(QFrame::HLine);
  bvl1->setFrameShadow(QFrame::Sunken);
  bvl1->setFixedHeight(5);
  btn1 = BarButton(pnl1, "btn1", "Jetzt neu starten");
  btn1->setDefault(true);
  btn2 = BarButton(pnl1, "btn2", "Ausblenden");
  // Escape clicks btn2 and so runs FCancelClick, the same as a mouse click.
  btn2->setShortcut(Qt::Key_Escape);
  auto* column = new QVBoxLayout(pnl1);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  column->addWidget(bvl1);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 8, 7);
  row->addStretch(1);
  row->addWidget(btn1);
  row->addWidget(btn2);
  column->addLayout(row);
  // The lambdas read FOKClick and FCancelClick at click time, so handlers that ShowReboot swaps in
  // later run without reconnecting.
  connect(btn1, &QPushButton::clicked, this, [this] { FOKClick(); });
  connect(btn2, &QPushButton::clicked, this, [this] { FCancelClick(); });
  setTabOrder(btn1, btn2);
}

// Captions and handlers set here stay for later calls. An empty handler keeps the current one
// instead of clearing it, so passing nullptr never removes the default restart or hide behaviour.
void Tfrmreboot::ShowReboot(const QString& WindowCaption, const QString& Title, const QString& Text,
                            bool ShowDontShowAgainCheckBox, const QString& ButtonOKCaption,
                            const QString& ButtonCancelCaption, TClick ButtonOKClick,
                            TClick ButtonCancelClick) {
  setWindowTitle(WindowCaption);
  chk1->setVisible(ShowDontShowAgainCheckBox);
  btn1->setText(ButtonOKCaption);
  btn2->setText(ButtonCancelCaption);
  if (ButtonOKClick) FOKClick = std::move(ButtonOKClick);
  if (ButtonCancelClick) FCancelClick = std::move(ButtonCancelClick);
  ShowReboot(Title, Text);
}

void Tfrmreboot::ShowReboot(const QString& Title, const QString& Text) {
  lbl_Title->SetHTML(Title);
  lbl_Text->setText(Text);
  // adjustSize takes the new text's height into account; the width stays fixed at 439.
  adjustSize();
  ShowReboot();
}

// While chk1 is ticked nothing is shown, and the timer is not touched.
void Tfrmreboot::ShowReboot() {
  if (!chk1->isChecked()) tmr1Timer();
}

// Example: a work area at (0, 0) of 1920 by 1040 and a frame of 439 by 260 give (1920 - 439 - 10,
// 1040 - 260 - 10) = (1471, 770).
QPoint Tfrmreboot::PlacementIn(const QRect& workArea, QSize frameSize) {
  return {workArea.x() + workArea.width() - frameSize.width() - 10,
          workArea.y() + workArea.height() - frameSize.height() - 10};
}

void Tfrmreboot::tmr1Timer() {
  // Stopping the timer keeps a pending reminder from showing the window again after an explicit
  // ShowReboot.
  tmr1->stop();
  btn1->setFocus();  // tab order 0: Return restarts until the user moves on
  show();  // first, so that the frame's size is known
  // Without a screen the window stays where show placed it.
  if (QScreen* display = screen()) {
    move(PlacementIn(display->availableGeometry(), frameGeometry().size()));
  }
}

void Tfrmreboot::btn2Click() {
  if (!chk1->isChecked()) {
    // kReminderMs is 900000 ms, that is 15 minutes.
    tmr1->setInterval(kReminderMs);
    tmr1->start();
  }
  hide();
}

// btn1Click neither hides the form nor looks at chk1.
void Tfrmreboot::btn1Click() { FRestart->Restart(); }

// A plain window has no default button of its own; Return reaches the form when the
// focused control does not take it.
void Tfrmreboot::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // Only plain Return or Enter is handled here. Enter on the keypad carries KeypadModifier, which
  // the mask ignores; Shift+Return or any other key goes to TForm.
  if (!enter || event->modifiers() & ~Qt::KeypadModifier) {
    TForm::keyPressEvent(event);
    return;
  }
  // With the focus on chk1, which is no push button, Return clicks btn1 and so runs FOKClick.
  auto* focused = qobject_cast<QPushButton*>(focusWidget());
  (focused != nullptr && focused->isVisible() ? focused : btn1)->click();
}

}  // namespace kalvex
