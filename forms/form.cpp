/*
 * TForm passes Qt's show, hide and close notifications to its replaceable handlers. closeEvent
 * turns the action the handler leaves into ignoring, minimising, deleting later or accepting the
 * close.
 */
#include "forms/form.h"

#include <QCloseEvent>
#include <QShowEvent>

namespace kalvex {

TForm::TForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags | Qt::Window) {}

void TForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous shows come from the window system, for example restoring a minimised window, so
  // they skip OnShow.
  if (!event->spontaneous() && OnShow) OnShow(this);
}

void TForm::setVisible(bool visible) {
  // FHiding stops a handler that hides the form itself from running OnHide a second time.
  if (!visible && isVisible() && !FHiding && OnHide) {
    FHiding = true;
    OnHide(this);
    FHiding = false;
  }
  QWidget::setVisible(visible);
}

void TForm::closeEvent(QCloseEvent* event) {
  TCloseAction action = caHide;
  if (OnClose) OnClose(this, action);
  switch (action) {
    case caNone:
      event->ignore();
      return;
    case caMinimize:
      event->ignore();
      showMinimized();
      return;
    case caFree:
      event->accept();
      deleteLater();
      return;
    case caHide:
      event->accept();
      return;
  }
}

TForm* GetParentForm(QObject* object) {
  for (QObject* item = object; item != nullptr; item = item->parent()) {
    if (auto* form = qobject_cast<TForm*>(item)) return form;
  }
  return nullptr;
}

}  // namespace kalvex
