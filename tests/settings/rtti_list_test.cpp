/*
 * Tests TdvRTTIList, which wraps each published property of an assigned object in a wrapper chosen
 * by kind and type name. The list keeps the wrappers sorted by name, finds them by name in any
 * letter case, and reads and writes values as text. The objects come from the sample classes.
 * NamesInOrder reads through GetItem, so every order check also covers any sorting done on read.
 */
#include "settings/rtti_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "sample_classes.h"
#include "settings/class_prop.h"
#include "settings/date_time_prop.h"
#include "settings/dyn_array_prop.h"
#include "settings/registered_props.h"
#include "settings/set_prop.h"
#include "settings/standard_prop.h"

namespace kalvex {
namespace {

std::vector<std::string> NamesInOrder(TdvRTTIList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.GetItem(i)->GetName());
  return names;
}

// Exact, case-sensitive match over the class's own property table, independent of the list under
// test.
PPropInfo FindProp(TClass cls, const std::string& name) {
  for (PPropInfo prop : cls->GetPropList()) {
    if (prop->Name == name) return prop;
  }
  return nullptr;
}

TEST(RttiList, WithoutObjectIsEmpty) {
  TdvRTTIList list;
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.PropByName("Count"), nullptr);
  EXPECT_EQ(list.Filter(), tkAny);
  EXPECT_FALSE(list.DontSort());
}

TEST(RttiList, SameObjectKeepsWrappersAndNoneFreesThem) {
  TSample sample;
  TdvRTTIList list(&sample);
  TdvRTTIProp* count = list.PropByName("Count");
  ASSERT_NE(count, nullptr);
  // Assigning the same object keeps the existing wrappers (same pointer); assigning nullptr
  // empties the list.
  list.SetObj(&sample);
  EXPECT_EQ(list.PropByName("Count"), count);
  list.SetObj(nullptr);
  EXPECT_EQ(list.Count(), 0);
}

TEST(RttiList, FilterSetWithoutObjectAppliesAtNextAssignment) {
  TSample sample;
  TdvRTTIList list;
  // A filter set before any object is kept and applied at SetObj; only Count passes the integer
  // kind.
  list.SetFilter(KindBit(tkInteger));
  EXPECT_EQ(list.Count(), 0);
  list.SetObj(&sample);
  EXPECT_EQ(NamesInOrder(list), (std::vector<std::string>{"Count"}));
}

TEST(RttiList, FilterChangeRebuildsAssignedList) {
  TSample sample;
  TdvRTTIList list(&sample);
  // The rebuilt list is sorted, and Name and Version pass as tkUString.
  list.SetFilter(MakeTypeKinds({tkInteger, tkInt64, tkUString}));
  EXPECT_EQ(NamesInOrder(list),
            (std::vector<std::string>{"Big", "Count", "Name", "Title", "Version"}));
}

TEST(RttiList, PropByNameIgnoresLetterCase) {
  TSample sample;
  TdvRTTIList list(&sample);
  TdvRTTIProp* prop = list.PropByName("eNaBlEd");
  ASSERT_NE(prop, nullptr);
  EXPECT_EQ(prop->GetName(), "Enabled");
  EXPECT_EQ(list.PropByName("Missing"), nullptr);
}

TEST(RttiList, SortsByCompareTextWithUnderscoreAfterLetters) {
  TNames names;
  TdvRTTIList list(&names);
  // alpha comes before AZ because letter case is ignored; AZ comes before A_B because the
  // underscore sorts after letters.
  EXPECT_EQ(NamesInOrder(list), (std::vector<std::string>{"alpha", "AZ", "A_B", "Beta", "Zeta"}));
}

TEST(RttiList, AddedWrappersSortLazilyUnlessDontSort) {
  TNames names;
  for (bool dont_sort : {false, true}) {
    TdvRTTIList list;
    list.SetDontSort(dont_sort);
    for (const char* name : {"Zeta", "alpha", "Beta"}) {
      // Wrappers built directly over property info, without SetObj, test Add on its own.
      list.Add(std::make_unique<TdvStandardProp>(&list, FindProp(TNames::StaticClass(), name)));
    }
    std::vector<std::string> expected = dont_sort
                                            ? std::vector<std::string>{"Zeta", "alpha", "Beta"}
                                            : std::vector<std::string>{"alpha", "Beta", "Zeta"};
    EXPECT_EQ(NamesInOrder(list), expected) << "DontSort " << dont_sort;
  }
}

TEST(RttiList, IndexOfFindsOwnWrappersOnly) {
  TSample sample;
  TdvRTTIList list(&sample);
  TdvRTTIList other(&sample);
  TdvRTTIProp* title = list.PropByName("Title");
  EXPECT_EQ(list.IndexOf(title), title->Index());
  EXPECT_EQ(list.GetItem(title->Index()), title);
  // IndexOf matches the wrapper itself, not its name: another list's wrapper for the same property
  // gives -1.
  EXPECT_EQ(list.IndexOf(other.PropByName("Title")), -1);
}

TEST(RttiList, GetItemOutsideRangeRaisesIndexError) {
  TNames names;
  TdvRTTIList list(&names);
  // TNames has five properties, so 5 is the first index past the end.
  for (int index : {-1, 5, 7}) {
    try {
      list.GetItem(index);
      ADD_FAILURE() << "no error for " << index;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
}

TEST(RttiList, ChoosesWrapperClassByKindAndTypeName) {
  TSample sample;
  TdvRTTIList list(&sample);
  auto date_type = [&](const char* name) {
    auto* prop = dynamic_cast<TdvDateTimeProp*>(list.PropByName(name));
    return prop != nullptr ? static_cast<int>(prop->DateTimeType()) : -1;
  };
  EXPECT_EQ(date_type("Stamp"), dttDateTime);
  EXPECT_EQ(date_type("Day"), dttDate);
  EXPECT_EQ(date_type("Clock"), dttTime);
  EXPECT_EQ(date_type("Ratio"), -1);
  EXPECT_NE(dynamic_cast<TdvStandardProp*>(list.PropByName("Ratio")), nullptr);
  EXPECT_NE(dynamic_cast<TdvStandardProp*>(list.PropByName("Count")), nullptr);
  EXPECT_NE(dynamic_cast<TdvStandardProp*>(list.PropByName("Extra")), nullptr);
  EXPECT_NE(dynamic_cast<TdvSetProp*>(list.PropByName("Letters")), nullptr);
  EXPECT_NE(dynamic_cast<TdvClassProp*>(list.PropByName("Part")), nullptr);
  EXPECT_NE(dynamic_cast<TdvDynArrayProp*>(list.PropByName("Numbers")), nullptr);
  // No wrapper class is registered, so the choice comes from kind and type name alone.
  EXPECT_EQ(FindRegisteredPropClass("Integer"), nullptr);
  EXPECT_EQ(RegisteredPropClassCount(), 0);
}

TEST(RttiList, RedeclaredPropertyAppearsOnceAsTheDescendantDeclaresIt) {
  TBigPart part;
  part.FSize = 1;
  part.FWeight = 9;
  TdvRTTIList list(&part);
  // TBigPart's SIZE, bound to FWeight, hides TPart's Size. It appears once, spelled as the
  // descendant spells it, and reads 9 from FWeight, not 1 from FSize.
  EXPECT_EQ(NamesInOrder(list), (std::vector<std::string>{"SIZE", "Weight"}));
  EXPECT_EQ(list.PropByName("Size")->GetValue(), "9");
}

TEST(RttiList, WrappersReportNameTypeAndAccess) {
  TSample sample;
  TdvRTTIList list(&sample);
  struct Case {
    const char* name;
    const char* type_name;
    TTypeKind kind;
    bool read_only;
  };
  for (const Case& c :
       {Case{"Count", "Integer", tkInteger, false},
        Case{"Enabled", "Boolean", tkEnumeration, false}, Case{"Title", "string", tkUString, false},
        Case{"Stamp", "TDateTime", tkFloat, false}, Case{"Part", "TPart", tkClass, false},
        Case{"Version", "string", tkUString, true}}) {
    TdvRTTIProp* prop = list.PropByName(c.name);
    ASSERT_NE(prop, nullptr) << c.name;
    EXPECT_EQ(prop->GetTypeName(), c.type_name) << c.name;
    EXPECT_EQ(prop->GetTypeKind(), c.kind) << c.name;
    EXPECT_EQ(prop->ReadOnly(), c.read_only) << c.name;
    EXPECT_FALSE(prop->PropDraw()) << c.name;
  }
}

TEST(RttiList, WritesGoThroughAccessors) {
  TSample sample;
  TdvRTTIList list(&sample);
  list.PropByName("Name")->SetValue("disk");
  EXPECT_EQ(sample.FName, "disk");
  // The write goes through SetName exactly once.
  EXPECT_EQ(sample.name_writes, 1);
  EXPECT_EQ(list.PropByName("Name")->GetValue(), "disk");
}

TEST(RttiList, ReadOnlyPropertyRefusesWrites) {
  TSample sample;
  TdvRTTIList list(&sample);
  TdvRTTIProp* version = list.PropByName("Version");
  EXPECT_EQ(version->GetValue(), "1.0");
  // The write throws and leaves the value unchanged.
  EXPECT_THROW(version->SetValue("2.0"), Exception);
  EXPECT_EQ(version->GetValue(), "1.0");
}

}  // namespace
}  // namespace kalvex
