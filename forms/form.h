#pragma once
// TForm: a top-level window with the form events OnShow, OnHide and OnClose as
// replaceable handlers, so components on a form can take them over and chain to
// the previous ones.

#include <QWidget>
#include <functional>

namespace kalvex {

// What happens after the close handler ran: nothing, hide, free the form, minimise.
enum TCloseAction { caNone, caHide, caFree, caMinimize };

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TCloseEvent = std::function<void(QObject* Sender, TCloseAction& Action)>;

class TForm : public QWidget {
  Q_OBJECT

 public:
  explicit TForm(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);

  // Run before the window appears on each show, and before it disappears on each
  // hide (still visible, so the handler may fade it); a minimise or restore by the
  // window manager runs neither.
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
  // Runs on every close request with the action caHide; the action it leaves decides.
  TCloseEvent OnClose;

 protected:
  void showEvent(QShowEvent* event) override;
  void setVisible(bool visible) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool FHiding = false;
};

// The form a widget sits on (the widget itself when it is a form), or none.
TForm* GetParentForm(QObject* object);

}  // namespace kalvex
