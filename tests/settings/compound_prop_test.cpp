// Sets, dynamic arrays and object properties, with their child lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/errors.h"
#include "sample_classes.h"
#include "settings/class_prop.h"
#include "settings/dyn_array_prop.h"
#include "settings/rtti_list.h"
#include "settings/set_prop.h"

namespace kalvex {
namespace {

// Bit masks for the set elements a, b and c, at ordinals 0, 1 and 2.
constexpr uint32_t kA = 1, kB = 2, kC = 4;

// Names of a child list's items, in list order.
std::vector<std::string> ChildNames(TdvRTTIList* list) {
  std::vector<std::string> names;
  for (int i = 0; i < list->Count(); ++i) names.push_back(list->GetItem(i)->GetName());
  return names;
}

class CompoundProp : public ::testing::Test {
 protected:
  // Looks a property up by name; each test passes a name the sample class has.
  TdvRTTIProp& Prop(const char* name) { return *list_.PropByName(name); }

  TSample sample_;
  // Built after sample_, since members are initialized in declaration order.
  TdvRTTIList list_{&sample_};
};

TEST_F(CompoundProp, SetTexts) {
  sample_.FLetters = kA | kC;
  EXPECT_EQ(Prop("Letters").GetValue(), "[a,c]");
  struct Case {
    const char* text;
    uint32_t expected;
  };
  // Names are case-insensitive and may be separated by commas, spaces or ']'. Brackets, leading
  // spaces and empty entries are skipped. Text that opens with ']' gives the empty set, as does an
  // empty text.
  for (const Case& c : {Case{"b, a", kA | kB}, Case{"[]", 0}, Case{"", 0}, Case{"  [C,a]", kA | kC},
                        Case{"a b]c", kA | kB | kC}, Case{"a,,b", kA | kB}, Case{"]a", 0}}) {
    // Each case starts from {c}, so the result shows the set was replaced, not merged.
    sample_.FLetters = kC;
    Prop("Letters").SetValue(c.text);
    EXPECT_EQ(sample_.FLetters, c.expected) << '"' << c.text << '"';
  }
  sample_.FLetters = 0;
  EXPECT_EQ(Prop("Letters").GetValue(), "[]");
}

TEST_F(CompoundProp, SetWordNamingNoElementRaisesAndKeepsTheSet) {
  sample_.FLetters = kB;
  // Whether d comes first or between valid names, the set keeps kB, so nothing is applied before
  // the whole text parses.
  for (const char* text : {"[d]", "a,d,b"}) {
    try {
      Prop("Letters").SetValue(text);
      ADD_FAILURE() << "no error for " << text;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Invalid property element: d");
    }
    EXPECT_EQ(sample_.FLetters, kB);
  }
}

TEST_F(CompoundProp, SetItemsReadAndWriteMembership) {
  TdvRTTIProp& letters = Prop("Letters");
  EXPECT_TRUE(letters.CanHaveChilds());
  sample_.FLetters = kA | kC;
  ASSERT_TRUE(letters.CreateChilds());
  // There is one child per element, each reading True or False. "true" in any case adds b, "yes"
  // on a removes a, and SwapValue toggles b back out.
  TdvRTTIList* items = letters.GetChilds();
  EXPECT_EQ(ChildNames(items), (std::vector<std::string>{"a", "b", "c"}));
  TdvRTTIProp* b = items->PropByName("b");
  EXPECT_EQ(b->GetValue(), "False");
  EXPECT_EQ(b->GetTypeKind(), tkSet);
  EXPECT_EQ(b->GetTypeName(), "TLetters");
  b->SetValue("true");
  EXPECT_EQ(sample_.FLetters, kA | kB | kC);
  EXPECT_EQ(b->GetValue(), "True");
  items->PropByName("a")->SetValue("yes");
  EXPECT_EQ(sample_.FLetters, kB | kC);
  EXPECT_EQ(b->GetValues()->Lines(), (std::vector<std::string>{"False", "True"}));
  b->SwapValue();
  EXPECT_EQ(sample_.FLetters, kC);
  // A second CreateChilds succeeds and keeps the same list.
  EXPECT_TRUE(letters.CreateChilds());
  EXPECT_EQ(letters.GetChilds(), items);
  letters.DestroyChilds();
  EXPECT_EQ(letters.GetChilds(), nullptr);
}

TEST_F(CompoundProp, SetElementOperationsIgnoreOrdinalsAbove31) {
  // Ordinals above 31 do not fit the 32-bit set and are ignored. Ordinal 2 maps to kC and 0 to kA.
  auto& letters = dynamic_cast<TdvSetProp&>(Prop("Letters"));
  sample_.FLetters = kA;
  letters.IncludeElement(40);
  EXPECT_FALSE(letters.HasElement(40));
  letters.IncludeElement(2);
  letters.ExcludeElement(0);
  EXPECT_EQ(sample_.FLetters, kC);
  EXPECT_TRUE(letters.HasElement(2));
}

TEST_F(CompoundProp, ArrayChildCountFollowsTheCopy) {
  struct Case {
    std::vector<int32_t> numbers;
    bool can_have_childs;
    std::vector<std::string> names;
  };
  // Only an array of more than one item can have children. CreateChilds still lists one child per
  // element, even for a single item.
  for (const Case& c : {Case{{}, false, {}}, Case{{4}, false, {"[0]"}},
                        Case{{4, 5, 6}, true, {"[0]", "[1]", "[2]"}}}) {
    sample_.FNumbers = c.numbers;
    TdvRTTIList list(&sample_);
    TdvRTTIProp* numbers = list.PropByName("Numbers");
    EXPECT_EQ(numbers->GetValue(), "(Array)");
    EXPECT_EQ(numbers->CanHaveChilds(), c.can_have_childs);
    ASSERT_TRUE(numbers->CreateChilds());
    EXPECT_EQ(ChildNames(numbers->GetChilds()), c.names);
  }
}

TEST_F(CompoundProp, ArrayItemsWriteTheWholeArrayBack) {
  sample_.FNumbers = {3, 1, 2};
  TdvRTTIList list(&sample_);
  TdvRTTIProp* numbers = list.PropByName("Numbers");
  numbers->CreateChilds();
  TdvRTTIList* items = numbers->GetChilds();
  EXPECT_EQ(items->GetItem(0)->GetValue(), "3");
  // Children read the wrapper's copy, so later changes to the object's array are not seen. Setting
  // one item writes the whole copy back, turning 9,9,9 into 3,42,2. Setting the array's own text
  // changes nothing.
  sample_.FNumbers = {9, 9, 9};  // the wrapper works on its own copy
  EXPECT_EQ(items->GetItem(2)->GetValue(), "2");
  items->GetItem(1)->SetValue("42");
  EXPECT_EQ(sample_.FNumbers, (std::vector<int32_t>{3, 42, 2}));
  numbers->SetValue("ignored");
  EXPECT_EQ(sample_.FNumbers, (std::vector<int32_t>{3, 42, 2}));
}

TEST_F(CompoundProp, ArrayItemTheElementTypeRejectsKeepsTheObjectArray) {
  sample_.FNumbers = {3, 1};
  TdvRTTIList list(&sample_);
  TdvRTTIProp* numbers = list.PropByName("Numbers");
  numbers->CreateChilds();
  TdvRTTIProp* item = numbers->GetChilds()->GetItem(0);
  // A text an int32 element cannot take throws and leaves the object's array as it was. The child
  // then reports the rejected text.
  for (const char* text : {"abc", "99999999999"}) {
    EXPECT_THROW(item->SetValue(text), Exception) << text;
    EXPECT_EQ(sample_.FNumbers, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(item->GetValue(), text);
  }
}

TEST_F(CompoundProp, BooleanArrayItemsReadTrueFalse) {
  sample_.FFlags = {true, false};
  TdvRTTIList list(&sample_);
  TdvRTTIProp* flags = list.PropByName("Flags");
  flags->CreateChilds();
  TdvRTTIList* items = flags->GetChilds();
  EXPECT_EQ(items->GetItem(0)->GetValue(), "True");
  EXPECT_EQ(items->GetItem(1)->GetValue(), "False");
  // Boolean items read True or False and accept upper-case TRUE.
  items->GetItem(1)->SetValue("TRUE");
  EXPECT_EQ(sample_.FFlags, (std::vector<bool>{true, true}));
}

TEST_F(CompoundProp, ObjectPropertyTexts) {
  TStringList lines;
  TPart part;
  struct Case {
    TStringList* lines;
    TPart* part;
    const char* lines_text;
    const char* part_text;
  };
  lines.Add("x");
  lines.Add("y");
  TStringList empty;
  // A null object reads "()". A string list reads its lines, each ending in CR LF, and an empty
  // list reads empty. Any other object reads its class name until a name handler supplies the
  // text.
  for (const Case& c :
       {Case{nullptr, nullptr, "()", "()"}, Case{&lines, &part, "x\r\ny\r\n", "TPart"},
        Case{&empty, &part, "", "TPart"}}) {
    sample_.FLines = c.lines;
    sample_.FPart = c.part;
    EXPECT_EQ(Prop("Lines").GetValue(), c.lines_text);
    EXPECT_EQ(Prop("Part").GetValue(), c.part_text);
  }
  list_.SetOnGetObjectName([](TdvRTTIList*, TObject* obj) { return "named " + obj->ClassName(); });
  EXPECT_EQ(Prop("Part").GetValue(), "named TPart");
}

TEST_F(CompoundProp, StringListTakesLinesAtEveryBreak) {
  TStringList lines;
  sample_.FLines = &lines;
  // LF, CR LF and a lone CR each end a line, and a trailing break adds no empty line. An empty
  // text clears the list but keeps the same list object.
  Prop("Lines").SetValue("a\nb\r\nc\rd\r\n");
  EXPECT_EQ(lines.Lines(), (std::vector<std::string>{"a", "b", "c", "d"}));
  Prop("Lines").SetValue("");
  EXPECT_EQ(lines.Count(), 0);
  EXPECT_EQ(sample_.FLines, &lines);
}

TEST_F(CompoundProp, ObjectTextChoosesAnInstanceOfTheDeclaredClass) {
  TPart part;
  TBigPart big;
  TNames other;
  std::string asked;
  list_.SetOnGetObject([&](TdvRTTIList*, const std::string& name) -> TObject* {
    asked = name;
    if (name == "big") return &big;
    if (name == "other") return &other;
    return nullptr;
  });
  struct Case {
    const char* text;
    TPart* expected;
  };
  // The handler is asked only for a non-empty text. The property keeps a returned object only if
  // it is a TPart or a descendant; otherwise it becomes null. Without a handler, any text sets it
  // to null.
  for (const Case& c :
       {Case{"big", &big}, Case{"other", nullptr}, Case{"nothing", nullptr}, Case{"", nullptr}}) {
    sample_.FPart = &part;
    asked = "-";
    Prop("Part").SetValue(c.text);
    EXPECT_EQ(sample_.FPart, c.expected) << c.text;
    EXPECT_EQ(Prop("Part").CanHaveChilds(), c.expected != nullptr) << c.text;
  }
  EXPECT_EQ(asked, "-");  // an empty text asks no one
  list_.SetOnGetObject(nullptr);
  sample_.FPart = &part;
  Prop("Part").SetValue("big");
  EXPECT_EQ(sample_.FPart, nullptr);
}

TEST_F(CompoundProp, SetObjectAcceptsDescendantsOnly) {
  auto& prop = dynamic_cast<TdvClassProp&>(Prop("Part"));
  TBigPart big;
  TNames other;
  EXPECT_EQ(prop.ClassType(), TPart::StaticClass());
  // SetObject checks the class too: TBigPart is accepted, and TNames clears the property.
  prop.SetObject(&big);
  EXPECT_EQ(sample_.FPart, &big);
  EXPECT_TRUE(prop.CanHaveChilds());
  prop.SetObject(&other);
  EXPECT_EQ(sample_.FPart, nullptr);
  EXPECT_FALSE(prop.CanHaveChilds());
}

TEST_F(CompoundProp, ObjectChildrenListTheHeldObjectAndShareTheEvents) {
  TPart part;
  part.FSize = 8;
  TdvRTTIList* sender = nullptr;
  list_.SetOnGetObjectName([&](TdvRTTIList* list, TObject*) {
    sender = list;
    return std::string("x");
  });
  TdvRTTIProp& prop = Prop("Part");
  // With no object, CreateChilds succeeds but makes no list. A held object's children list passes
  // itself to the shared name handler.
  ASSERT_TRUE(prop.CreateChilds());
  EXPECT_EQ(prop.GetChilds(), nullptr);  // no object, no children
  sample_.FPart = &part;
  ASSERT_TRUE(prop.CreateChilds());
  TdvRTTIList* children = prop.GetChilds();
  ASSERT_NE(children, nullptr);
  EXPECT_EQ(children->Obj(), &part);
  EXPECT_EQ(children->PropByName("Size")->GetValue(), "8");
  children->DoGetObjectName(&part);
  EXPECT_EQ(sender, children);
}

TEST_F(CompoundProp, ObjectCandidatesComeFromTheHandler) {
  TdvRTTIProp& prop = Prop("Part");
  // The property has values even without a handler, just none. With a handler, the handler
  // receives the declared class and fills the list.
  EXPECT_TRUE(prop.HasValues());
  EXPECT_EQ(prop.GetValues()->Count(), 0);
  TClass asked = nullptr;
  list_.SetOnGetObjectList([&](TdvRTTIList*, TClass cls, TStrings* values) {
    asked = cls;
    values->Add("one");
    values->Add("two");
  });
  EXPECT_EQ(prop.GetValues()->Lines(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(asked, TPart::StaticClass());
}

}  // namespace
}  // namespace kalvex
