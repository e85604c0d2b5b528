#pragma once
// Making the plain labels of a form transparent, so they show the picture or
// background behind them: FixTransparentLabels once, or a TZtFixTransparentLabels
// on the form that does it on every show.

#include <QObject>
#include <QPointer>
#include <vector>

#include "forms/form.h"

class QMetaObject;
class QWidget;

namespace kalvex {

// Sets the published Boolean "Transparent" of every label (QLabel descendant)
// among Parent's children to true; other widgets are containers, entered when
// Recurse is set and never changed themselves. A label whose exact class is in
// Exclude is skipped (descendants of that class are not).
void FixTransparentLabels(QWidget* Parent, bool Recurse,
                          const std::vector<const QMetaObject*>& Exclude = {});

class TZtFixTransparentLabels : public QObject {
  Q_OBJECT

 public:
  // Takes over the show handler of the owner's form, chaining to the previous one;
  // without a form it installs nothing.
  explicit TZtFixTransparentLabels(QObject* AOwner);

  // The installed show handler: the form's own handler first, then the fix.
  void FormShowHook(QObject* Sender);

 private:
  TNotifyEvent FShowEvent;
  QPointer<TForm> FForm;
};

}  // namespace kalvex
