#pragma once
// TZtBorderlessForm: the base of forms that draw their own header. The window
// has no system frame but stays resizable (from its edges), minimisable and
// maximisable; the operations below serve the self-drawn header.

#include <QWidget>

#include "forms/form.h"

namespace kalvex {

class TZtBorderlessForm : public TForm {
  Q_OBJECT

 public:
  explicit TZtBorderlessForm(QWidget* parent = nullptr);

  // The window flags the form always carries: frameless, with system menu and
  // minimise and maximise buttons.
  static Qt::WindowFlags CreateParams();

  // Fixes the window's size at the current one.
  void LockFormSizing();
  // Makes the current size the minimum size.
  void SetMinSizeToCurrentSize();
  // Maximises a normal window; restores a maximised or minimised one.
  void PerformDoubleClickHeader();
  // Starts a system move by the mouse, only in the normal state; false when none started.
  bool PerformMoveForm();
  // Starts a system resize from `edges`, only in the normal state; false when none started.
  bool PerformResizeForm(Qt::Edges edges);
  // Keeps a taskbar button whatever the value; creates the native window.
  void SetShowInTaskBar(bool value);

  // The frame edges under `pos` of a client area of `size`: within `border` pixels of an edge.
  static Qt::Edges FrameEdgesAt(QSize size, QPoint pos, int border);
  static constexpr int kSizingBorder = 5;

 protected:
  // The window system's move and resize by the mouse; false when it offers none.
  virtual bool StartSystemMove();
  virtual bool StartSystemResize(Qt::Edges edges);
  // Window state changes: the size handler of the form.
  void changeEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  // A left press within the sizing border starts a resize before the control under
  // it (a header, a list) can take it, unless that control is a button; derived forms
  // call this first in theirs.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void WMSize();
  void RepairFrame();

  bool FLockResizing = false;
  Qt::WindowStates FoldWindowState;
};

}  // namespace kalvex
