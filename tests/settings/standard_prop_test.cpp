/*
 * Tests of the text form that the standard property wrappers give each published property of
 * TSample. Each test reaches a property by name through a TdvRTTIList built over one sample
 * object, then either sets a field and checks the text read back or writes a text and checks the
 * field. Float and date texts follow the global format settings, so these are reset around every
 * test. A refused write throws Exception and is expected to leave the field as it was.
 */
#include "settings/standard_prop.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/errors.h"
#include "platform/text/date_time.h"
#include "platform/text/format_settings.h"
#include "sample_classes.h"
#include "settings/date_time_prop.h"
#include "settings/rtti_list.h"

namespace kalvex {
namespace {

class StandardProp : public ::testing::Test {
 protected:
  // The format settings are global, so both SetUp and TearDown reset them; otherwise a test that
  // changes the decimal separator would affect the tests after it.
  void SetUp() override { SetFormatSettings(TFormatSettings{}); }
  void TearDown() override { SetFormatSettings(TFormatSettings{}); }

  // Throws instead of returning null, so a mistyped property name fails the test with that name in
  // the message.
  TdvRTTIProp& Prop(const char* name) {
    TdvRTTIProp* prop = list_.PropByName(name);
    if (prop == nullptr) throw Exception(std::string("no property ") + name);
    return *prop;
  }
  // Returns the message of the Exception the write throws, or "no error" when nothing is thrown;
  // other exception types pass through to the test.
  std::string ErrorOf(const char* name, const std::string& text) {
    try {
      Prop(name).SetValue(text);
    } catch (const Exception& e) {
      return e.Message();
    }
    return "no error";
  }

  // sample_ must stay declared before list_, because list_ is built from its address and members
  // are initialised in declaration order.
  TSample sample_;
  TdvRTTIList list_{&sample_};
};

TEST_F(StandardProp, IntegerTexts) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  // Hex written with "$", "0x" or a leading X is accepted, and so are leading blanks and a plus
  // sign. Trailing blanks, letters and values past 2147483647 give 0 without an error. The empty
  // text keeps the earlier 55.
  for (const Case& c : {Case{"12", 12}, Case{"-7", -7}, Case{"$1F", 31}, Case{"0x1f", 31},
                        Case{"X10", 16}, Case{"  +8", 8}, Case{"abc", 0}, Case{"12 ", 0},
                        Case{"2147483647", 2147483647}, Case{"2147483648", 0}, Case{"", 55}}) {
    // Reset before each case, so an empty text that leaves the field alone can be told apart from
    // a write of 0.
    sample_.FCount = 55;
    Prop("Count").SetValue(c.text);
    EXPECT_EQ(sample_.FCount, c.expected) << '"' << c.text << '"';
  }
  sample_.FCount = -300000;
  EXPECT_EQ(Prop("Count").GetValue(), "-300000");
}

TEST_F(StandardProp, Int64Texts) {
  struct Case {
    const char* text;
    int64_t expected;
  };
  // The same rules at 64 bits: one past INT64_MAX becomes 0, and the empty text keeps 77, which is
  // why the final read is "77".
  for (const Case& c : {Case{"9223372036854775807", INT64_MAX}, Case{"-5000000000", -5000000000},
                        Case{"9223372036854775808", 0}, Case{"", 77}}) {
    sample_.FBig = 77;
    Prop("Big").SetValue(c.text);
    EXPECT_EQ(sample_.FBig, c.expected) << '"' << c.text << '"';
  }
  EXPECT_EQ(Prop("Big").GetValue(), "77");
}

TEST_F(StandardProp, BooleanNamesInAnyCaseOthersRejected) {
  EXPECT_EQ(Prop("Enabled").GetValue(), "False");
  for (const char* text : {"true", "TRUE", "True"}) {
    sample_.FEnabled = false;
    Prop("Enabled").SetValue(text);
    EXPECT_TRUE(sample_.FEnabled) << text;
    EXPECT_EQ(Prop("Enabled").GetValue(), "True");
  }
  // Only the exact name in some letter case is accepted; digits, "yes", the empty text and a
  // leading blank throw and keep the last true value.
  for (const char* text : {"1", "yes", "", " True"}) {
    EXPECT_EQ(ErrorOf("Enabled", text), "Not a valid value for this type") << '"' << text << '"';
    EXPECT_TRUE(sample_.FEnabled);
  }
}

// Names match without regard to case and read back as declared. SwapValue steps to the next
// ordinal and wraps from the last to the first: mdFast, then mdOff, then mdSlow. A Boolean swaps
// from false to true.
TEST_F(StandardProp, EnumerationByNameAndSwap) {
  Prop("Mode").SetValue("MDFAST");
  EXPECT_EQ(sample_.FMode, mdFast);
  EXPECT_EQ(Prop("Mode").GetValue(), "mdFast");
  Prop("Mode").SwapValue();
  EXPECT_EQ(sample_.FMode, mdOff);
  Prop("Mode").SwapValue();
  EXPECT_EQ(sample_.FMode, mdSlow);
  Prop("Enabled").SwapValue();
  EXPECT_TRUE(sample_.FEnabled);
  EXPECT_EQ(ErrorOf("Mode", "mdMedium"), "Not a valid value for this type");
  EXPECT_EQ(sample_.FMode, mdSlow);
}

// Only enumerations, Boolean included, offer a values list. For the other kinds SwapValue changes
// nothing, checked through FCount staying 4 while each of them is swapped.
TEST_F(StandardProp, ValuesListOnlyForEnumerations) {
  auto modes = Prop("Mode").GetValues();
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(modes->Lines(), (std::vector<std::string>{"mdOff", "mdSlow", "mdFast"}));
  EXPECT_TRUE(Prop("Enabled").HasValues());
  for (const char* name : {"Count", "Title", "Ratio", "Extra"}) {
    EXPECT_FALSE(Prop(name).HasValues()) << name;
    sample_.FCount = 4;
    Prop(name).SwapValue();
    EXPECT_EQ(sample_.FCount, 4);
  }
}

// Names are listed only up to ordinal 255: the 256 ordinals w0..w255, less the repeated w7, give
// 255 entries, so w255 sits at index 254. A name above 255 cannot be written, yet an ordinal of
// 299 still reads as its name.
TEST_F(StandardProp, WideEnumerationUsesOrdinalsUpTo255) {
  auto names = Prop("WideEnum").GetValues();
  EXPECT_EQ(names->Count(), 255);  // w7 names two ordinals and is listed once
  EXPECT_EQ(names->Strings(254), "w255");
  Prop("WideEnum").SetValue("w7");
  EXPECT_EQ(sample_.FWideEnum, 7);
  Prop("WideEnum").SetValue("W255");
  EXPECT_EQ(sample_.FWideEnum, 255);
  EXPECT_EQ(ErrorOf("WideEnum", "w256"), "Not a valid value for this type");
  sample_.FWideEnum = 299;
  EXPECT_EQ(Prop("WideEnum").GetValue(), "w299");
}

// A character property takes the first character of the text after conversion to the one-byte code
// page. A character with no one-byte form becomes '?', and the empty text keeps 'q'. Reading
// converts back to UTF-8.
TEST_F(StandardProp, CharactersTakeTheFirstCharacter) {
  struct Case {
    const char* text;
    char expected;
  };
  for (const Case& c : {Case{"xyz", 'x'}, Case{"", 'q'}, Case{"\xC3\xA9t\xC3\xA9", '\xE9'},
                        Case{"\xE2\x82\xAC", '\x80'}, Case{"\xE4\xB8\xAD", '?'}}) {
    sample_.FLetter = 'q';
    Prop("Letter").SetValue(c.text);
    EXPECT_EQ(sample_.FLetter, c.expected) << c.text;
  }
  sample_.FLetter = '\x80';
  EXPECT_EQ(Prop("Letter").GetValue(), "\xE2\x82\xAC");
  // The wide character property takes only the first character of the text, and the empty text
  // keeps the value it had.
  Prop("Wide").SetValue(
      "\xC3\xBC"
      "ber");
  EXPECT_EQ(sample_.FWide, u'\u00FC');
  EXPECT_EQ(Prop("Wide").GetValue(), "\xC3\xBC");
  Prop("Wide").SetValue("");
  EXPECT_EQ(sample_.FWide, u'\u00FC');
}

// Plain strings keep the UTF-8 text as given. Ansi strings store code-page bytes and give UTF-8
// again on read. Short strings are cut to 255 bytes.
TEST_F(StandardProp, StringsKeepTextAndOneByteStringsHoldTheCodePage) {
  Prop("Title").SetValue("");
  EXPECT_EQ(sample_.FTitle, "");
  Prop("Title").SetValue(
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE4\xB8\xAD");
  EXPECT_EQ(Prop("Title").GetValue(),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE4\xB8\xAD");
  Prop("AnsiText")
      .SetValue(
          "Gr\xC3\xBC\xC3\x9F"
          "e");
  EXPECT_EQ(sample_.FAnsiText,
            "Gr\xFC\xDF"
            "e");
  EXPECT_EQ(Prop("AnsiText").GetValue(),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  Prop("ShortText").SetValue(std::string(300, 'z'));
  EXPECT_EQ(sample_.FShortText, std::string(255, 'z'));
}

// Reads use the general format, with the precision set by the float type. Doubles print fixed for
// 0.0001 and 300000 but use an exponent for 1E-5 and 1E20. Single shows seven significant digits,
// so 12345678 reads as 1.234568E7. Extended and Money show 18 digits, which exposes the binary
// error in 1/3.
TEST_F(StandardProp, FloatsInGeneralFormatByFloatType) {
  struct Case {
    const char* name;
    double value;
    const char* text;
  };
  for (const Case& c :
       {Case{"Ratio", 0.0001, "0.0001"}, Case{"Ratio", 0.00001, "1E-5"},
        Case{"Ratio", 1e20, "1E20"}, Case{"Ratio", -1.5e-7, "-1.5E-7"},
        Case{"Ratio", 300000, "300000"}, Case{"Ratio", 0.1, "0.1"}, Case{"Small", 0.1, "0.1"},
        Case{"Small", 1234567.0, "1234567"}, Case{"Small", 12345678.0, "1.234568E7"},
        Case{"Extended", 1.0 / 3, "0.333333333333333315"},
        Case{"Money", 1.0 / 3, "0.333333333333333315"}}) {
    // All three double fields get the value so that whichever name the case reads sees it. FSmall
    // is narrowed to float first.
    sample_.FRatio = sample_.FExtended = sample_.FMoney = c.value;
    sample_.FSmall = static_cast<float>(c.value);
    EXPECT_EQ(Prop(c.name).GetValue(), c.text) << c.name << " " << c.value;
  }
}

// The decimal separator from the format settings applies both ways. The empty text keeps the
// value, and an invalid text throws with the text quoted while the value stays.
TEST_F(StandardProp, FloatTextsFollowTheDecimalSeparator) {
  TFormatSettings german;
  german.DecimalSeparator = ',';
  SetFormatSettings(german);
  sample_.FRatio = 2.5;
  EXPECT_EQ(Prop("Ratio").GetValue(), "2,5");
  Prop("Ratio").SetValue("3,25");
  EXPECT_EQ(sample_.FRatio, 3.25);
  Prop("Ratio").SetValue("");
  EXPECT_EQ(sample_.FRatio, 3.25);
  EXPECT_EQ(ErrorOf("Ratio", "abc"), "'abc' is not a valid floating point value");
  EXPECT_EQ(sample_.FRatio, 3.25);
}

// Every kind of Variant reads as text except Null, which throws. Writing a text into a Null
// variant stores a string instead.
TEST_F(StandardProp, VariantText) {
  struct Case {
    Variant value;
    const char* text;
  };
  for (const Case& c :
       {Case{Variant(), ""}, Case{Variant("abc"), "abc"}, Case{Variant(int64_t{-12}), "-12"},
        Case{Variant(true), "True"}, Case{Variant(2.5), "2.5"}}) {
    sample_.FExtra = c.value;
    EXPECT_EQ(Prop("Extra").GetValue(), c.text);
  }
  sample_.FExtra = Variant::Null();
  EXPECT_EQ(ErrorOf("Extra", "x"), "no error");
  EXPECT_EQ(sample_.FExtra, Variant("x"));
  sample_.FExtra = Variant::Null();
  EXPECT_THROW(Prop("Extra").GetValue(), Exception);
}

// Sets and wide strings have no text form. Here the set is wrapped directly as a standard
// property. Both read as empty, and a write throws with the method name as the message and changes
// nothing.
TEST_F(StandardProp, KindsWithoutTextFormReadEmptyAndRefuseTexts) {
  PPropInfo letters = nullptr;
  for (PPropInfo prop : TSample::StaticClass()->GetPropList()) {
    if (prop->Name == "Letters") letters = prop;
  }
  TdvStandardProp set_as_standard(&list_, letters);
  sample_.FLetters = 1;
  sample_.FWideText = "kept";
  EXPECT_EQ(set_as_standard.GetValue(), "");
  EXPECT_EQ(Prop("WideText").GetValue(), "");
  for (TdvRTTIProp* prop : {static_cast<TdvRTTIProp*>(&set_as_standard), &Prop("WideText")}) {
    try {
      prop->SetValue("x");
      ADD_FAILURE() << "no error for " << prop->GetName();
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "TdvStandardProp.SetValue");
    }
  }
  EXPECT_EQ(sample_.FLetters, 1u);
  EXPECT_EQ(sample_.FWideText, "kept");
}

// Date properties use the date format and time properties the time format. Day shows only the date
// part of a date-time. Stamp leaves out the time when it is zero.
TEST_F(StandardProp, DatesAndTimesInTheUserFormats) {
  TDateTime day = EncodeDate(2024, 3, 5);
  TDateTime clock = EncodeTime(13, 4, 5, 0);
  struct Case {
    const char* name;
    TDateTime value;
    const char* text;
  };
  for (const Case& c :
       {Case{"Day", day + clock, "3/5/2024"}, Case{"Clock", clock, "13:04:05"},
        Case{"Stamp", day, "3/5/2024"}, Case{"Stamp", day + clock, "3/5/2024 13:04:05"}}) {
    sample_.FDay = sample_.FClock = sample_.FStamp = c.value;
    EXPECT_EQ(Prop(c.name).GetValue(), c.text) << c.name;
  }
  Prop("Day").SetValue("12/31/2023");
  EXPECT_EQ(sample_.FDay, EncodeDate(2023, 12, 31));
  Prop("Stamp").SetValue("1/2/2020 6:07:08");
  EXPECT_EQ(sample_.FStamp, EncodeDate(2020, 1, 2) + EncodeTime(6, 7, 8, 0));
  // Texts that don't parse, and the empty text, are ignored without an error; the sum shows that
  // none of the three fields changed.
  for (const char* name : {"Day", "Clock", "Stamp"}) {
    sample_.FDay = sample_.FClock = sample_.FStamp = day;
    EXPECT_NO_THROW(Prop(name).SetValue("no date"));
    EXPECT_NO_THROW(Prop(name).SetValue(""));
    EXPECT_EQ(sample_.FDay + sample_.FClock + sample_.FStamp, 3 * day) << name;
  }
}

}  // namespace
}  // namespace kalvex
