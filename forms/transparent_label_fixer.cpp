/*
 * Walks a widget tree and sets a published "Transparent" property on labels through the
 * TQtPublishedObject and TdvRTTIList property layer, so only labels whose Qt properties include a
 * Boolean of that name change. TZtFixTransparentLabels takes over the owning form's OnShow, so the
 * walk runs after the form's previous show handler on every show.
 */
#include "forms/transparent_label_fixer.h"

#include <QLabel>
#include <QWidget>
#include <algorithm>

#include "forms/qt_published_object.h"
#include "platform/text/text_compare.h"
#include "settings/rtti_list.h"
#include "settings/rtti_prop.h"

namespace kalvex {
namespace {

bool IsExcluded(const QWidget* child, const std::vector<const QMetaObject*>& Exclude) {
  return std::find(Exclude.begin(), Exclude.end(), child->metaObject()) != Exclude.end();
}

void MakeTransparent(QWidget* label) {
  TQtPublishedObject object(label);
  TdvRTTIList list(&object);
  TdvRTTIProp* prop = list.PropByName("Transparent");
  // The type name is compared in lower case; if the property is absent or of another type, the
  // label is left as it is.
  if (prop != nullptr && LowerCase(prop->GetTypeName()) == "boolean") prop->SetValue("true");
}

}  // namespace

void FixTransparentLabels(QWidget* Parent, bool Recurse,
                          const std::vector<const QMetaObject*>& Exclude) {
  if (Parent == nullptr) return;
  const auto children = Parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* child : children) {
    // Labels are never entered, even with Recurse set.
    if (!qobject_cast<QLabel*>(child)) {
      if (Recurse) FixTransparentLabels(child, Recurse, Exclude);
    } else if (!IsExcluded(child, Exclude)) {
      MakeTransparent(child);
    }
  }
}

TZtFixTransparentLabels::TZtFixTransparentLabels(QObject* AOwner)
    : QObject(AOwner), FForm(GetParentForm(AOwner)) {
  if (!FForm) return;
  FShowEvent = FForm->OnShow;
  // The handler holds a guarded pointer and its own copy of the previous handler, so once this
  // object is destroyed the form's previous handler still runs on show.
  FForm->OnShow = [self = QPointer<TZtFixTransparentLabels>(this),
                   previous = FShowEvent](QObject* Sender) {
    if (self) {
      self->FormShowHook(Sender);
    } else if (previous) {
      previous(Sender);
    }
  };
}

void TZtFixTransparentLabels::FormShowHook(QObject*) {
  if (FShowEvent) FShowEvent(FForm);
  FixTransparentLabels(FForm, true, {});
}

}  // namespace kalvex
