/*
 * Defines the run-time type descriptions of the sample classes used by the settings tests. Each
 * enum and set type info is built once, on first call. Each sample class gets a class info that
 * names its base class and lists its published properties with their field or accessor bindings.
 * The tests look properties up through these tables, so changing a name, binding or type info here
 * changes what they see.
 */
#include "sample_classes.h"

#include "settings/published.h"

namespace kalvex {

namespace {

std::vector<std::string> WideEnumNames() {
  std::vector<std::string> names;
  // Builds 300 names, more than 256. At i == 8 the name is "w7" again, so w7 appears twice and w8
  // is absent.
  for (int i = 0; i < 300; ++i) names.push_back("w" + std::to_string(i == 8 ? 7 : i));
  return names;
}

}  // namespace

const TTypeInfo& ModeTypeInfo() {
  // A function-local static is built on the first call, and the returned reference stays valid for
  // the whole run.
  static const TTypeInfo info = MakeEnumTypeInfo("TMode", {"mdOff", "mdSlow", "mdFast"});
  return info;
}

const TTypeInfo& LetterTypeInfo() {
  static const TTypeInfo info = MakeEnumTypeInfo("TLetter", {"a", "b", "c"});
  return info;
}

const TTypeInfo& LettersTypeInfo() {
  // The set is built over TLetter, so its bits follow the a, b, c order: 1|4 is stored as "[a,c]".
  static const TTypeInfo info = MakeSetTypeInfo("TLetters", LetterTypeInfo());
  return info;
}

const TTypeInfo& WideEnumTypeInfo() {
  static const TTypeInfo info = MakeEnumTypeInfo("TWideEnum", WideEnumNames());
  return info;
}

TClass TPart::StaticClass() {
  static const TClassInfo info("TPart", TPersistent::StaticClass(),
                               {Published("Size", &TPart::FSize)});
  return &info;
}

TClass TBigPart::StaticClass() {
  static const TClassInfo info(
      "TBigPart", TPart::StaticClass(),
      {Published("SIZE", &TBigPart::FWeight), Published("Weight", &TBigPart::FWeight)});
  return &info;
}

TClass TSample::StaticClass() {
  static const TClassInfo info(
      "TSample", TPersistent::StaticClass(),
      {
          Published("Count", &TSample::FCount),
          Published("Big", &TSample::FBig),
          Published("Enabled", &TSample::FEnabled),
          Published("Mode", &TSample::FMode, &ModeTypeInfo()),
          Published("Title", &TSample::FTitle),
          Published("AnsiText", &TSample::FAnsiText, &TypeInfoAnsiString()),
          Published("ShortText", &TSample::FShortText, &TypeInfoShortString()),
          Published("WideText", &TSample::FWideText, &TypeInfoWideString()),
          Published("Ratio", &TSample::FRatio),
          Published("Small", &TSample::FSmall),
          Published("Extended", &TSample::FExtended, &TypeInfoExtended()),
          Published("Money", &TSample::FMoney, &TypeInfoCurrency()),
          Published("Letter", &TSample::FLetter),
          Published("Wide", &TSample::FWide),
          Published("Letters", &TSample::FLetters, &LettersTypeInfo()),
          Published("WideEnum", &TSample::FWideEnum, &WideEnumTypeInfo()),
          Published("Stamp", &TSample::FStamp, &TypeInfoDateTime()),
          Published("Day", &TSample::FDay, &TypeInfoDate()),
          Published("Clock", &TSample::FClock, &TypeInfoTime()),
          Published("Extra", &TSample::FExtra),
          Published("Numbers", &TSample::FNumbers),
          Published("Flags", &TSample::FFlags),
          Published("Part", &TSample::FPart),
          Published("Lines", &TSample::FLines),
          Published("Name", &TSample::GetName, &TSample::SetName),
          PublishedReadOnly("Version", &TSample::GetVersion),
      });
  return &info;
}

TClass TNames::StaticClass() {
  static const TClassInfo info(
      "TNames", TObject::StaticClass(),
      {Published("Zeta", &TNames::FValue), Published("alpha", &TNames::FValue),
       Published("Beta", &TNames::FValue), Published("A_B", &TNames::FValue),
       Published("AZ", &TNames::FValue)});
  return &info;
}

}  // namespace kalvex
