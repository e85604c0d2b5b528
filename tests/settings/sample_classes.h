#pragma once
// Classes with published properties of every kind the wrappers handle.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "settings/class_info.h"
#include "settings/strings.h"
#include "settings/type_info.h"
#include "settings/variant.h"

namespace kalvex {

enum TMode { mdOff, mdSlow, mdFast };
const TTypeInfo& ModeTypeInfo();      // TMode: mdOff, mdSlow, mdFast
const TTypeInfo& LetterTypeInfo();    // TLetter: a, b, c
const TTypeInfo& LettersTypeInfo();   // TLetters: set of TLetter
const TTypeInfo& WideEnumTypeInfo();  // ordinals 0..299, named w0..w299, w7 twice

// A sub-object with one published property.
class TPart : public TPersistent {
 public:
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }
  int32_t FSize = 3;
};

// A descendant of TPart that redeclares Size and adds Weight.
class TBigPart : public TPart {
 public:
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }
  int32_t FWeight = 9;
};

class TSample : public TPersistent {
 public:
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }

  int32_t FCount = 5;
  int64_t FBig = 0;
  bool FEnabled = false;
  TMode FMode = mdOff;
  std::string FTitle = "start";
  std::string FAnsiText;   // Windows-1252 bytes
  std::string FShortText;  // Windows-1252 bytes, at most 255
  std::string FWideText;   // a WideString: no text form
  double FRatio = 0;
  float FSmall = 0;
  double FExtended = 0;
  double FMoney = 0;
  char FLetter = 'q';
  char16_t FWide = u'w';
  uint32_t FLetters = 0;
  int32_t FWideEnum = 0;
  double FStamp = 0;
  double FDay = 0;
  double FClock = 0;
  Variant FExtra;
  std::vector<int32_t> FNumbers;
  std::vector<bool> FFlags;
  TPart* FPart = nullptr;
  TStringList* FLines = nullptr;
  std::string FName;

  std::string GetVersion() const { return "1.0"; }
  std::string GetName() const { return FName; }
  void SetName(const std::string& name) {
    FName = name;
    ++name_writes;
  }
  int name_writes = 0;
};

// Properties whose names test the sort order.
class TNames : public TObject {
 public:
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }
  int32_t FValue = 0;
};

}  // namespace kalvex
