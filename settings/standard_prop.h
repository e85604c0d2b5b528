#pragma once
// TdvStandardProp: the text forms of ordinal, float, string and variant
// properties; kinds without a text form read as "" and refuse texts.

#include <memory>
#include <string>

#include "settings/rtti_prop.h"

namespace kalvex {

class TdvStandardProp : public TdvRTTIProp {
 public:
  using TdvRTTIProp::TdvRTTIProp;

  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
  // The element names for enumerations; none for every other kind.
  std::unique_ptr<TStrings> GetValues() override;

  std::string GetIntegerProperty();
  std::string GetCharProperty();
  std::string GetEnumProperty();
  std::string GetFloatProperty();
  std::string GetStringProperty();
  std::string GetWCharProperty();
  std::string GetLStringProperty();
  std::string GetVariantProperty();
  std::string GetInteger64Property();
  // Empty text: no change; an invalid or out-of-range integer text stores 0.
  void SetIntegerProperty(const std::string& Value);
  // Empty text: no change; else the first character.
  void SetCharProperty(const std::string& Value);
  // Raises "Not a valid value for this type" when no element name matches.
  void SetEnumProperty(const std::string& Value);
  // Empty text: no change; raises "'%s' is not a valid floating point value".
  void SetFloatProperty(const std::string& Value);
  void SetStringProperty(const std::string& Value);
  void SetWCharProperty(const std::string& Value);
  void SetLStringProperty(const std::string& Value);
  void SetVariantProperty(const std::string& Value);
  void SetInteger64Property(const std::string& Value);
  std::unique_ptr<TStrings> GetEnumValues();
};

}  // namespace kalvex
