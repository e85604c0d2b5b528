/*
 * Gives a frameless window edge resizing, header moves and maximise toggling through the window
 * system's own move and resize. A window-state change runs WMSize, which puts back any lost frame
 * flags and re-lays out the form. An application-wide event filter catches left presses near the
 * form's edges before child controls see them. mouseMoveEvent shows the matching sizing cursor.
 * Both treat the form as sizable only in the normal state and when its minimum and maximum sizes
 * differ.
 */
#include "forms/borderless_form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QWindow>

namespace kalvex {
namespace {

constexpr Qt::WindowStates kSizedStates = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

// Normal means none of minimised, maximised or full screen; flags such as WindowActive do not
// count.
bool IsNormalState(Qt::WindowStates state) { return (state & kSizedStates) == 0; }

// Callers pass a non-empty edge set. Top-left and bottom-right get the falling diagonal cursor.
// The other corners get the rising one. A single side gets a horizontal or vertical cursor.
Qt::CursorShape CursorForEdges(Qt::Edges edges) {
  const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (horizontal && vertical) {
    const bool falling = edges == (Qt::LeftEdge | Qt::TopEdge) ||
                         edges == (Qt::RightEdge | Qt::BottomEdge);
    return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  }
  return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}

}  // namespace

TZtBorderlessForm::TZtBorderlessForm(QWidget* parent) : TForm(parent, CreateParams()) {
  // Starting from the current state, so the first WMSize acts only on a real change.
  FoldWindowState = windowState();
  setMouseTracking(true);
  qApp->installEventFilter(this);  // presses reach the controls before the form
}

Qt::WindowFlags TZtBorderlessForm::CreateParams() {
  return Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
         Qt::WindowMinMaxButtonsHint;
}

void TZtBorderlessForm::changeEvent(QEvent* event) {
  TForm::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) WMSize();
}

void TZtBorderlessForm::WMSize() {
  // RepairFrame's setWindowFlags and setWindowState can raise another state change while this one
  // runs. The flag makes that nested call return at once.
  if (FLockResizing) return;
  FLockResizing = true;
  if (windowState() != FoldWindowState) {
    FoldWindowState = windowState();
    RepairFrame();
    if (layout() != nullptr) layout()->activate();
  }
  FLockResizing = false;
}

// Window managers may drop hints across state changes; a lost one is put back.
void TZtBorderlessForm::RepairFrame() {
  // Returns early when every required flag is still set, so ordinary state changes do not recreate
  // the native window.
  if ((windowFlags() & CreateParams()) == CreateParams()) return;
  const bool visible = isVisible();
  const Qt::WindowStates state = windowState();
  // Changing flags recreates and hides the window in Qt. The state is re-applied and the window
  // shown again only if it was visible.
  setWindowFlags(windowFlags() | CreateParams());
  setWindowState(state);
  if (visible) show();
}

void TZtBorderlessForm::LockFormSizing() {
  // With minimum equal to maximum, PerformResizeForm refuses and mouseMoveEvent shows no sizing
  // cursor.
  setMaximumSize(size());
  SetMinSizeToCurrentSize();
}

void TZtBorderlessForm::SetMinSizeToCurrentSize() { setMinimumSize(size()); }

void TZtBorderlessForm::PerformDoubleClickHeader() {
  if (IsNormalState(windowState())) {
    showMaximized();
  } else {
    showNormal();
  }
}

bool TZtBorderlessForm::PerformMoveForm() {
  if (!IsNormalState(windowState())) return false;
  // Any widget holding the mouse grab releases it before the window system takes over the drag.
  if (QWidget* grabber = mouseGrabber()) grabber->releaseMouse();
  return StartSystemMove();
}

bool TZtBorderlessForm::StartSystemMove() {
  QWindow* window = windowHandle();
  // False while no native window exists, or when the platform refuses.
  return window != nullptr && window->startSystemMove();
}

bool TZtBorderlessForm::StartSystemResize(Qt::Edges edges) {
  QWindow* window = windowHandle();
  return window != nullptr && window->startSystemResize(edges);
}

bool TZtBorderlessForm::PerformResizeForm(Qt::Edges edges) {
  if (!IsNormalState(windowState()) || edges == Qt::Edges()) return false;
  // A fixed-size form, for example after LockFormSizing, is never resized.
  if (minimumSize() == maximumSize()) return false;
  return StartSystemResize(edges);
}

// The argument is ignored. Any other window type (a tool or dialog) is replaced by Qt::Window
// while the other flags are kept. winId() then forces the native window to exist.
void TZtBorderlessForm::SetShowInTaskBar(bool) {
  const Qt::WindowFlags flags = windowFlags();
  if ((flags & Qt::WindowType_Mask) != Qt::Window) {
    setWindowFlags((flags & ~Qt::WindowType_Mask) | Qt::Window);
  }
  winId();
}

Qt::Edges TZtBorderlessForm::FrameEdgesAt(QSize size, QPoint pos, int border) {
  Qt::Edges edges;
  if (pos.x() < border) edges |= Qt::LeftEdge;
  // With size 400x300 and border 5, the point (2, 298) gives Left and Bottom. The point (200, 150)
  // gives no edges.
  if (pos.x() >= size.width() - border) edges |= Qt::RightEdge;
  if (pos.y() < border) edges |= Qt::TopEdge;
  if (pos.y() >= size.height() - border) edges |= Qt::BottomEdge;
  return edges;
}

bool TZtBorderlessForm::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // A button at the edge (the header's close button in the corner) keeps its presses.
  const bool button = qobject_cast<QAbstractButton*>(widget) != nullptr;
  // The filter sees presses for every widget in the program, so only those inside this form's
  // window are considered.
  if (event->type() == QEvent::MouseButtonPress && widget != nullptr && !button &&
      widget->window() == this) {
    auto* press = static_cast<QMouseEvent*>(event);
    const QPoint at = mapFromGlobal(press->globalPosition().toPoint());
    const Qt::Edges edges = FrameEdgesAt(size(), at, kSizingBorder);
    // The press is consumed only when a resize actually started. Otherwise it goes on to the
    // control.
    if (press->button() == Qt::LeftButton && PerformResizeForm(edges)) return true;
  }
  return TForm::eventFilter(watched, event);
}

void TZtBorderlessForm::mouseMoveEvent(QMouseEvent* event) {
  // Only moves over the form's own area arrive here, since child widgets take their own.
  const bool sizable = IsNormalState(windowState()) && minimumSize() != maximumSize();
  const Qt::Edges edges =
      sizable ? FrameEdgesAt(size(), event->position().toPoint(), kSizingBorder) : Qt::Edges();
  if (edges == Qt::Edges()) {
    unsetCursor();
  } else {
    setCursor(CursorForEdges(edges));
  }
  TForm::mouseMoveEvent(event);
}

}  // namespace kalvex
