/*
 * Describes a QObject's Qt meta-object properties with the settings library's type info. ClassOf
 * builds one TClassInfo per QMetaObject, chained to its superclass's, listing only that class's
 * own properties whose types are bool, int, 64-bit int, double or string. Each TPropInfo carries
 * getter and setter closures that look the property up by name when called and convert through
 * Variant, so one description serves every wrapped object. A wrapper whose QObject is null reads
 * as an empty Variant and ignores writes.
 */
#include "forms/qt_published_object.h"

#include <QMetaObject>
#include <QMetaProperty>
#include <QVariant>
#include <map>
#include <memory>
#include <mutex>

#include "settings/type_info.h"
#include "settings/variant.h"

namespace kalvex {
namespace {

// Any other type returns null, which makes OwnProperties skip that property.
PTypeInfo TypeInfoOfQt(int metaType) {
  switch (metaType) {
    case QMetaType::Bool:
      return &TypeInfoBoolean();
    case QMetaType::Int:
      return &TypeInfoInteger();
    case QMetaType::LongLong:
      return &TypeInfoInt64();
    case QMetaType::Double:
      return &TypeInfoDouble();
    case QMetaType::QString:
      return &TypeInfoString();
    default:
      return nullptr;
  }
}

Variant ToVariant(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
      // Bool and both integer widths all travel as int64. ToQVariant turns them back using the
      // property's declared type.
      return Variant(static_cast<int64_t>(value.toLongLong()));
    case QMetaType::Double:
      return Variant(value.toDouble());
    case QMetaType::QString:
      return Variant(value.toString().toStdString());
    default:
      return Variant();
  }
}

QVariant ToQVariant(int metaType, const Variant& value) {
  switch (metaType) {
    case QMetaType::Bool:
      // Any nonzero value becomes true. The Int case narrows the int64 to int.
      return QVariant(value.AsInt64() != 0);
    case QMetaType::Int:
      return QVariant(static_cast<int>(value.AsInt64()));
    case QMetaType::LongLong:
      return QVariant(static_cast<qlonglong>(value.AsInt64()));
    case QMetaType::Double:
      return QVariant(value.AsDouble());
    default:
      // Of the types TypeInfoOfQt admits, only QString reaches this default.
      return QVariant(QString::fromStdString(value.AsString()));
  }
}

// Requires every TObject given to the closures to be a TQtPublishedObject; the cast does not check
// this.
QObject* ObjectOf(const TObject& obj) {
  return static_cast<const TQtPublishedObject&>(obj).Object();
}

TPropInfo MakePropInfo(const QMetaProperty& property, PTypeInfo type) {
  const QByteArray name = property.name();
  const int metaType = property.metaType().id();
  // The name is captured by value as a QByteArray, so the closures stay valid after the
  // QMetaProperty is gone.
  TPropInfo info{name.toStdString(), type, [name](const TObject& obj) {
                   QObject* object = ObjectOf(obj);
                   return object ? ToVariant(object->property(name.constData())) : Variant();
                 },
                 {}};
  // Read-only properties keep an empty SetProc.
  if (property.isWritable()) {
    info.SetProc = [name, metaType](TObject& obj, const Variant& value) {
      if (QObject* object = ObjectOf(obj)) {
        object->setProperty(name.constData(), ToQVariant(metaType, value));
      }
    };
  }
  return info;
}

std::vector<TPropInfo> OwnProperties(const QMetaObject* meta) {
  std::vector<TPropInfo> props;
  // Starting at propertyOffset skips inherited properties, which the parent's TClassInfo already
  // lists.
  for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    if (PTypeInfo type = TypeInfoOfQt(property.metaType().id())) {
      props.push_back(MakePropInfo(property, type));
    }
  }
  return props;
}

}  // namespace

TQtPublishedObject::TQtPublishedObject(QObject* object) : object_(object) {}

TClass TQtPublishedObject::ClassType() const {
  return object_ ? ClassOf(object_->metaObject()) : TPersistent::StaticClass();
}

TClass TQtPublishedObject::ClassOf(const QMetaObject* meta) {
  static std::mutex lock;
  static std::map<const QMetaObject*, std::unique_ptr<TClassInfo>> classes;
  if (meta == nullptr) return TPersistent::StaticClass();
  // Recursion reaches the root before taking the lock, so the non-recursive mutex is never held
  // twice. A null superclass ends the chain at TPersistent.
  TClass parent = ClassOf(meta->superClass());
  std::lock_guard<std::mutex> guard(lock);
  auto& info = classes[meta];
  // The map keeps each TClassInfo for the life of the process, so the returned pointer stays valid
  // and later calls reuse it.
  if (!info) info = std::make_unique<TClassInfo>(meta->className(), parent, OwnProperties(meta));
  return info.get();
}

}  // namespace kalvex
