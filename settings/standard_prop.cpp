/*
 * Gives text forms for integer, character, enumeration, float, string and variant properties.
 * GetValue and SetValue switch on the property's type kind and call the matching per-kind method.
 * Each of these reads or writes the value through ReadProp and WriteProp as an integer, double or
 * string variant. One-byte characters and short and long strings are converted between UTF-8 and
 * the one-byte code page, while wide characters go through UTF-16. Enumerations match names
 * ignoring case, and GetValues lists their names as the candidates.
 */
#include "settings/standard_prop.h"

#include "platform/base/errors.h"
#include "platform/text/float_format.h"
#include "platform/text/format_settings.h"
#include "platform/text/str_to_int.h"
#include "platform/text/text_compare.h"
#include "platform/text/text_convert.h"
#include "settings/strings.h"

namespace kalvex {

namespace {

// Significant digits of the general float format by float type.
int FloatPrecision(TFloatType type) {
  switch (type) {
    case ftSingle:
      return 7;
    case ftDouble:
      return 15;
    case ftCurr:
      return 19;  // the conversion caps it at 18
    default:
      return 18;
  }
}

// The ordinals whose names a text may match: all of them, or 0..255 for wide types.
void EnumRange(const TTypeInfo& type, int64_t& low, int64_t& high) {
  low = type.Data.MinValue;
  high = type.Data.MaxValue;
  // A type whose upper bound is 256 or more is searched only over 0..255; for example, MinValue 0
  // and MaxValue 300 become 0..255.
  if (high >= 256) {
    low = 0;
    high = 255;
  }
}

// The first UTF-16 code unit of a UTF-8 text (which must not be empty).
char16_t FirstCodeUnit(const std::string& text) { return Utf8ToUtf16(text).front(); }

}  // namespace

std::string TdvStandardProp::GetValue() {
  switch (GetTypeKind()) {
    case tkInteger:
      return GetIntegerProperty();
    case tkInt64:
      return GetInteger64Property();
    case tkChar:
      return GetCharProperty();
    case tkWChar:
      return GetWCharProperty();
    case tkEnumeration:
      return GetEnumProperty();
    case tkFloat:
      return GetFloatProperty();
    case tkString:
      return GetStringProperty();
    case tkLString:
      return GetLStringProperty();
    case tkUString:
      // Unicode strings return the variant's string with no code-page conversion, and SetValue
      // writes the text back the same way.
      return ReadProp().AsString();
    case tkVariant:
      return GetVariantProperty();
    default:
      return {};
  }
}

void TdvStandardProp::SetValue(const std::string& Value) {
  switch (GetTypeKind()) {
    case tkInteger:
      return SetIntegerProperty(Value);
    case tkInt64:
      return SetInteger64Property(Value);
    case tkChar:
      return SetCharProperty(Value);
    case tkWChar:
      return SetWCharProperty(Value);
    case tkEnumeration:
      return SetEnumProperty(Value);
    case tkFloat:
      return SetFloatProperty(Value);
    case tkString:
      return SetStringProperty(Value);
    case tkLString:
      return SetLStringProperty(Value);
    case tkUString:
      return WriteProp(Variant(Value));
    case tkVariant:
      return SetVariantProperty(Value);
    default:
      // Kinds without a text form refuse any text, while GetValue reads them as an empty string.
      throw Exception("TdvStandardProp.SetValue");
  }
}

std::unique_ptr<TStrings> TdvStandardProp::GetValues() {
  if (GetTypeKind() == tkEnumeration) return GetEnumValues();
  return nullptr;
}

std::string TdvStandardProp::GetIntegerProperty() { return std::to_string(ReadProp().AsInt64()); }

std::string TdvStandardProp::GetInteger64Property() { return std::to_string(ReadProp().AsInt64()); }

std::string TdvStandardProp::GetCharProperty() {
  // Only the low byte of the stored ordinal is kept before conversion from the one-byte code page;
  // for example, ordinal 321 (0x141) gives byte 0x41.
  auto byte = static_cast<char>(ReadProp().AsInt64() & 0xFF);
  return AnsiToUtf8(std::string(1, byte));
}

std::string TdvStandardProp::GetWCharProperty() {
  auto unit = static_cast<char16_t>(ReadProp().AsInt64() & 0xFFFF);
  return Utf16ToUtf8(std::u16string(1, unit));
}

std::string TdvStandardProp::GetEnumProperty() {
  return GetEnumName(PropType(), ReadProp().AsInt64());
}

std::string TdvStandardProp::GetFloatProperty() {
  return FloatToStrGeneral(ReadProp().AsDouble(), FloatPrecision(PropType().Data.FloatType),
                           FormatSettings());
}

std::string TdvStandardProp::GetStringProperty() { return AnsiToUtf8(ReadProp().AsString()); }

std::string TdvStandardProp::GetLStringProperty() { return AnsiToUtf8(ReadProp().AsString()); }

std::string TdvStandardProp::GetVariantProperty() { return ReadProp().AsString(); }

void TdvStandardProp::SetIntegerProperty(const std::string& Value) {
  if (Value.empty()) return;
  // A text that TryStrToInt rejects stores 0 instead of keeping the old value.
  WriteProp(Variant(int64_t{TryStrToInt(Value).value_or(0)}));
}

void TdvStandardProp::SetInteger64Property(const std::string& Value) {
  if (Value.empty()) return;
  WriteProp(Variant(TryStrToInt64(Value).value_or(0)));
}

void TdvStandardProp::SetCharProperty(const std::string& Value) {
  if (Value.empty()) return;
  // The first character in the one-byte code page ("?" when it has no such character).
  std::string first = Utf16ToUtf8(std::u16string(1, FirstCodeUnit(Value)));
  std::string ansi = Utf8ToAnsi(first);
  // An empty conversion result falls back to "?", and the byte is widened as unsigned, so byte
  // 0xE9 is stored as 233 and not as a negative number.
  WriteProp(Variant(int64_t{static_cast<unsigned char>(ansi.empty() ? '?' : ansi.front())}));
}

void TdvStandardProp::SetWCharProperty(const std::string& Value) {
  if (Value.empty()) return;
  // The first UTF-16 code unit is stored as its number, so "Zebra" writes 90.
  WriteProp(Variant(int64_t{FirstCodeUnit(Value)}));
}

void TdvStandardProp::SetEnumProperty(const std::string& Value) {
  const TTypeInfo& type = PropType();
  int64_t low = 0;
  int64_t high = 0;
  EnumRange(type, low, high);
  for (int64_t ordinal = low; ordinal <= high; ++ordinal) {
    // Names are compared ignoring case, and the first matching ordinal in the searched range is
    // the one written.
    if (CompareText(GetEnumName(type, ordinal), Value) == 0) {
      return WriteProp(Variant(ordinal));
    }
  }
  throw Exception("Not a valid value for this type");
}

void TdvStandardProp::SetFloatProperty(const std::string& Value) {
  if (Value.empty()) return;
  double number = 0;
  if (!TryStrToFloat(Value, number, FormatSettings())) {
    throw Exception("'" + Value + "' is not a valid floating point value");
  }
  WriteProp(Variant(number));
}

void TdvStandardProp::SetStringProperty(const std::string& Value) {
  std::string ansi = Utf8ToAnsi(Value);
  // Short strings keep at most 255 bytes after conversion, so a 300-byte text is cut to its first
  // 255 bytes.
  if (ansi.size() > 255) ansi.resize(255);
  WriteProp(Variant(std::move(ansi)));
}

void TdvStandardProp::SetLStringProperty(const std::string& Value) {
  WriteProp(Variant(Utf8ToAnsi(Value)));
}

void TdvStandardProp::SetVariantProperty(const std::string& Value) { WriteProp(Variant(Value)); }

std::unique_ptr<TStrings> TdvStandardProp::GetEnumValues() {
  const TTypeInfo& type = PropType();
  auto values = std::make_unique<TStringList>();
  // Smaller types list every name in ordinal order, repeats included. Wider types list only
  // ordinals 0..255, skipping empty and repeated names, which is the same range SetEnumProperty
  // searches.
  if (type.Data.MaxValue < 256) {
    for (int64_t ordinal = type.Data.MinValue; ordinal <= type.Data.MaxValue; ++ordinal) {
      values->Add(GetEnumName(type, ordinal));
    }
    return values;
  }
  for (int64_t ordinal = 0; ordinal <= 255; ++ordinal) {
    std::string name = GetEnumName(type, ordinal);
    if (!name.empty() && values->IndexOf(name) < 0) values->Add(name);
  }
  return values;
}

}  // namespace kalvex
