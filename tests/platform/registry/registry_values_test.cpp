/*
 * Tests the value layer of TRegistry through the RegistryValues fixture: each test opens a key,
 * writes values of the string, expandable string, integer and binary kinds, and reads them back by
 * name. The tests fix the behaviour callers rely on. Values outlive the TRegistry that wrote them.
 * Names match without regard to ASCII case but keep the spelling first written, and they list in
 * writing order. Reads of the wrong type raise an Exception naming the value. Writes raise when no
 * key is open, and a read-only open refuses them.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/base/errors.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_test_support.h"

namespace kalvex {
namespace {

using RegistryValues = RegistryTest;

TEST_F(RegistryValues, EveryKindRoundTripsThroughANewConnection) {
  // The length argument is needed because the literal holds a NUL byte; without it the string
  // would stop after the first byte.
  const std::string binary("\x00\x01\xff\x7f", 4);
  {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    // The path starts with a backslash here and without one on the read side, so both spellings
    // must reach the same key.
    ASSERT_TRUE(reg.OpenKey("\\Software\\Kalvex", true));
    // Non-ASCII text, including a character outside the 16-bit range, must come back byte for
    // byte.
    reg.WriteString("Text", "Grüße € 😀");
    reg.WriteExpandString("Expand", "%SystemRoot%\\x");
    reg.WriteInteger("Negative", -5);
    // The largest 32-bit signed value, paired with a negative one, checks that integers keep their
    // sign and full range.
    reg.WriteInteger("Max", 2147483647);
    reg.WriteBinaryData("Blob", binary);
    // Empty binary data and an empty string still create values: both must read as empty and
    // ValueExists must report them.
    reg.WriteBinaryData("EmptyBlob", "");
    reg.WriteString("Empty", "");
  }
  TRegistry reg(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Kalvex"));
  EXPECT_EQ(reg.ReadString("Text"), "Grüße € 😀");
  EXPECT_EQ(reg.ReadString("Expand"), "%SystemRoot%\\x");
  EXPECT_EQ(reg.ReadInteger("Negative"), -5);
  EXPECT_EQ(reg.ReadInteger("Max"), 2147483647);
  EXPECT_EQ(reg.ReadBinaryData("Blob"), binary);
  EXPECT_EQ(reg.ReadBinaryData("EmptyBlob"), "");
  EXPECT_TRUE(reg.ValueExists("EmptyBlob"));
  EXPECT_EQ(reg.ReadString("Empty"), "");
  EXPECT_TRUE(reg.ValueExists("Empty"));
}

// The expected sizes match two bytes per UTF-16 unit plus a two-byte terminator: "abc" gives
// (3+1)*2 = 8, "ä" gives (1+1)*2 = 4, the surrogate pair gives (2+1)*2 = 6, and "" gives 2.
// Integers take 4 bytes and binary data takes its own length.
TEST_F(RegistryValues, DataInfoCountsAsWindowsDoes) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Info", true));
  reg.WriteString("Ascii", "abc");
  reg.WriteExpandString("Umlaut", "ä");
  reg.WriteString("Astral", "😀");  // a surrogate pair
  reg.WriteString("Empty", "");
  reg.WriteInteger("Dword", 7);
  reg.WriteBinaryData("Blob", std::string(5, 'x'));
  struct Case {
    const char* name;
    TRegDataType type;
    int size;
  };
  const Case cases[] = {
      {"Ascii", TRegDataType::rdString, 8},    {"Umlaut", TRegDataType::rdExpandString, 4},
      {"Astral", TRegDataType::rdString, 6},   {"Empty", TRegDataType::rdString, 2},
      {"Dword", TRegDataType::rdInteger, 4},   {"Blob", TRegDataType::rdBinary, 5},
      {"Missing", TRegDataType::rdUnknown, 0},
  };
  for (const Case& c : cases) {
    TRegDataInfo info;
    // GetDataInfo returns true exactly when the value exists; for "Missing" it returns false and
    // info still shows rdUnknown with size 0.
    EXPECT_EQ(reg.GetDataInfo(c.name, info), c.type != TRegDataType::rdUnknown) << c.name;
    EXPECT_EQ(info.RegData, c.type) << c.name;
    EXPECT_EQ(info.DataSize, c.size) << c.name;
    EXPECT_EQ(reg.GetDataType(c.name), c.type) << c.name;
  }
}

// Writing an existing name replaces the value even when its type differs, here an integer by a
// string. The listed name keeps the first spelling, "Port", not "PORT".
TEST_F(RegistryValues, WriteReplacesValueOfAnyTypeAndKeepsFirstSpelling) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Replace", true));
  reg.WriteInteger("Port", 80);
  reg.WriteString("PORT", "8080");
  EXPECT_EQ(reg.GetDataType("port"), TRegDataType::rdString);
  EXPECT_EQ(reg.ReadString("Port"), "8080");
  EXPECT_EQ(reg.GetValueNames(), std::vector<std::string>{"Port"});
}

// The stored size counts all five characters plus the terminator, (5+1)*2 = 12, yet ReadString
// stops at the embedded NUL.
TEST_F(RegistryValues, StringIsCutAtFirstNulButSizedWhole) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Nul", true));
  reg.WriteString("Value", std::string("ab\0cd", 5));
  EXPECT_EQ(reg.ReadString("Value"), "ab");
  TRegDataInfo info;
  ASSERT_TRUE(reg.GetDataInfo("Value", info));
  EXPECT_EQ(info.DataSize, 12);
}

TEST_F(RegistryValues, ValueNamesMatchWithoutRegardToAsciiCase) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Case", true));
  reg.WriteString("WebInterfacePort", "27018");
  EXPECT_TRUE(reg.ValueExists("webinterfaceport"));
  EXPECT_EQ(reg.ReadString("WEBINTERFACEPORT"), "27018");
  // Deleting with any case spelling removes the value; a second delete of the same value then
  // returns false.
  EXPECT_TRUE(reg.DeleteValue("webINTERFACEport"));
  EXPECT_FALSE(reg.ValueExists("WebInterfacePort"));
  EXPECT_FALSE(reg.DeleteValue("WebInterfacePort"));
}

TEST_F(RegistryValues, ValueNamesListInWritingOrder) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Order", true));
  // An empty string is a valid value name and lists like any other.
  for (const char* name : {"b", "A", "c", ""}) reg.WriteString(name, "x");
  // "a" matches "A" without regard to case, so the value is replaced in place and the list keeps
  // "A" in second position.
  reg.WriteString("a", "again");  // replacing keeps the place
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"b", "A", "c", ""}));
}

// A missing value read as an integer raises like a type mismatch, whereas ReadString and
// ReadBinaryData return empty for a missing value (see MissingValuesReadEmpty).
TEST_F(RegistryValues, WrongTypesRaiseWithTheName) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Types", true));
  reg.WriteInteger("Number", 1);
  reg.WriteString("Text", "1");
  reg.WriteBinaryData("Blob", "1");
  struct Case {
    std::function<void()> read;
    std::string message;
  };
  const Case cases[] = {
      {[&] { reg.ReadString("Number"); }, "Invalid data type for 'Number'"},
      {[&] { reg.ReadString("Blob"); }, "Invalid data type for 'Blob'"},
      {[&] { reg.ReadInteger("Text"); }, "Invalid data type for 'Text'"},
      {[&] { reg.ReadInteger("Missing"); }, "Invalid data type for 'Missing'"},
      {[&] { reg.ReadBinaryData("Text"); }, "Invalid data type for 'Text'"},
  };
  for (const Case& c : cases) {
    try {
      c.read();
      // ADD_FAILURE is non-fatal, so the loop goes on to the remaining cases after one read fails
      // to raise.
      ADD_FAILURE() << "no error, expected " << c.message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST_F(RegistryValues, MissingValuesReadEmpty) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey("Missing", true));
  EXPECT_EQ(reg.ReadString("Nothing"), "");
  EXPECT_EQ(reg.ReadBinaryData("Nothing"), "");
  EXPECT_FALSE(reg.ValueExists("Nothing"));
}

// Without an open key, reads behave as on an empty key, but each of the four write kinds raises
// with the same message naming the value.
TEST_F(RegistryValues, WithoutOpenKeyReadsFindNothingAndWritesRaise) {
  TRegistry reg;
  EXPECT_FALSE(reg.ValueExists("A"));
  EXPECT_EQ(reg.ReadString("A"), "");
  EXPECT_TRUE(reg.GetValueNames().empty());
  EXPECT_FALSE(reg.DeleteValue("A"));
  const std::function<void()> writes[] = {
      [&] { reg.WriteString("A", "x"); }, [&] { reg.WriteExpandString("A", "x"); },
      [&] { reg.WriteInteger("A", 1); }, [&] { reg.WriteBinaryData("A", "x"); }};
  for (const auto& write : writes) {
    try {
      write();
      ADD_FAILURE() << "write without key succeeded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Failed to set data for 'A'");
    }
  }
}

// The second TRegistry opens the key read-only. Its write raises, its delete returns false, and
// the value written through the first object stays as it was.
TEST_F(RegistryValues, ReadOnlyOpenRefusesWrites) {
  TRegistry writer;
  ASSERT_TRUE(writer.OpenKey("Locked", true));
  writer.WriteString("Name", "kept");
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("Locked"));
  EXPECT_THROW(reg.WriteString("Name", "lost"), Exception);
  EXPECT_FALSE(reg.DeleteValue("Name"));
  EXPECT_EQ(reg.ReadString("Name"), "kept");
}

}  // namespace
}  // namespace kalvex
