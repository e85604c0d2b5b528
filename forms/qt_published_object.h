#pragma once
// TQtPublishedObject: a Qt object seen through the published-property layer.
// Its class information mirrors the object's QMetaObject chain, and the Qt
// properties of the kinds below become published properties of the same name:
// bool (Boolean), int (Integer), qlonglong (Int64), double (Double) and QString (string).
// A TdvRTTIList over it reads and writes them by name as text.

#include <QPointer>

#include "settings/class_info.h"

class QMetaObject;

namespace kalvex {

class TQtPublishedObject : public TObject {
 public:
  // `object` is not owned; once it is gone every read is empty and writes do nothing.
  explicit TQtPublishedObject(QObject* object);

  QObject* Object() const { return object_; }
  TClass ClassType() const override;

  // The class information of `meta`, built once per class and kept for the process.
  static TClass ClassOf(const QMetaObject* meta);

 private:
  QPointer<QObject> object_;
};

}  // namespace kalvex
