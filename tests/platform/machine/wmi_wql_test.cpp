// The WQL the drive model sends: parsing and WMI's text comparisons.

#include <gtest/gtest.h>

#include <string>

#include "platform/base/errors.h"
#include "platform/machine/wql_match.h"
#include "platform/machine/wql_parser.h"

namespace kalvex {
namespace {

// Conditions rendered as "<property> <op> <kind>:<value>" for compact expectations.
std::string Describe(const WqlQuery& query) {
  // The class name is kept as written, so a lower-case query keeps its lower-case name in the
  // rendering.
  std::string text = query.className;
  for (const WqlCondition& c : query.conditions) {
    text += " | " + c.property + (c.op == WqlOperator::Like ? " LIKE " : " = ");
    switch (c.value.kind) {
      case WqlLiteralKind::String:
        text += "s:" + c.value.text;
        break;
      case WqlLiteralKind::Integer:
        text += "i:" + std::to_string(c.value.integer);
        break;
      case WqlLiteralKind::Boolean:
        // A boolean literal keeps its value in the integer field, nonzero for TRUE.
        text += c.value.integer ? "b:true" : "b:false";
        break;
    }
  }
  return text;
}

// A query and the rendering Describe must produce for it.
struct ParseCase {
  const char* wql;
  const char* parsed;
};

TEST(Wql, ParsesTheQueriesTheDriveModelSends) {
  // String literals come back unescaped, so four backslashes in the query become two. Keywords
  // match in any case, and whitespace may include tabs and line breaks or be absent around "*".
  // Single-quoted strings with \' escapes parse like double-quoted ones, negative integers are
  // allowed, and "" gives an empty string.
  const ParseCase cases[] = {
      {R"(SELECT * FROM Win32_DiskDrive WHERE DeviceID="\\\\.\\PHYSICALDRIVE3")",
       R"(Win32_DiskDrive | DeviceID = s:\\.\PHYSICALDRIVE3)"},
      {R"(SELECT * FROM Win32_DiskDrive WHERE DeviceID ="\\\\.\\PHYSICALDRIVE0")",
       R"(Win32_DiskDrive | DeviceID = s:\\.\PHYSICALDRIVE0)"},
      {R"(SELECT * From MSStorageDriver_FailurePredictData where InstanceName Like "IDE\\DISK_A\\4&1%")",
       R"(MSStorageDriver_FailurePredictData | InstanceName LIKE s:IDE\DISK_A\4&1%)"},
      {"SELECT * FROM Win32_LogicalDiskToPartition WHERE StartingAddress=1048576 AND "
       "EndingAddress=537919487999",
       "Win32_LogicalDiskToPartition | StartingAddress = i:1048576 | EndingAddress = "
       "i:537919487999"},
      {"select * from win32_diskdrive", "win32_diskdrive"},
      {"  SELECT\t*\r\nFROM  Win32_DiskDrive  ", "Win32_DiskDrive"},
      {"SELECT*FROM Win32_DiskDrive WHERE Index=-2", "Win32_DiskDrive | Index = i:-2"},
      {"SELECT * FROM X wHeRe A='it\\'s' aNd B=\"say \\\"hi\\\"\" AND C=TRUE and D=false",
       "X | A = s:it's | B = s:say \"hi\" | C = b:true | D = b:false"},
      {"SELECT * FROM X WHERE A=\"\"", "X | A = s:"},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(Describe(ParseWql(c.wql)), c.parsed) << c.wql;
  }
}

TEST(Wql, RefusesWhatItCannotAnswer) {
  // Only SELECT * FROM a class is accepted, with an optional chain of AND-joined conditions using
  // = or LIKE. OR, NOT, parentheses, other operators, a number after LIKE, an integer too large to
  // hold, an unknown or dangling escape, an unterminated string and text after the query are
  // refused.
  const char* const cases[] = {
      "",
      "SELECT",
      "SELECT Model FROM Win32_DiskDrive",
      "SELECT Model, Size FROM Win32_DiskDrive",
      "SELECT * Win32_DiskDrive",
      "SELECT * FROM",
      "SELECT * FROM Win32_DiskDrive garbage",
      "SELECT * FROM Win32_DiskDrive;",
      "SELECT * FROM Win32_DiskDrive WHERE",
      "SELECT * FROM Win32_DiskDrive WHERE Index",
      "SELECT * FROM Win32_DiskDrive WHERE Index=",
      "SELECT * FROM Win32_DiskDrive WHERE Index<>1",
      "SELECT * FROM Win32_DiskDrive WHERE Index>1",
      "SELECT * FROM Win32_DiskDrive WHERE Index=1 OR Index=2",
      "SELECT * FROM Win32_DiskDrive WHERE Index=1 AND",
      "SELECT * FROM Win32_DiskDrive WHERE (Index=1)",
      "SELECT * FROM Win32_DiskDrive WHERE NOT Index=1",
      "SELECT * FROM Win32_DiskDrive WHERE Model LIKE 3",
      "SELECT * FROM Win32_DiskDrive WHERE Index=99999999999999999999",
      "SELECT * FROM Win32_DiskDrive WHERE Model=\"open",
      "SELECT * FROM Win32_DiskDrive WHERE Model=\"bad \\q escape\"",
      "SELECT * FROM Win32_DiskDrive WHERE Model=\"ends in backslash\\",
      "ASSOCIATORS OF {Win32_DiskDrive.DeviceID='x'}",
  };
  for (const char* wql : cases) {
    try {
      ParseWql(wql);
      ADD_FAILURE() << "accepted: " << wql;
    } catch (const Exception& error) {
      // Every refusal is an Exception whose message starts with "Invalid query".
      EXPECT_EQ(error.Message().rfind("Invalid query", 0), 0u) << error.Message();
    }
  }
}

// A text, a LIKE pattern and whether WqlLike must match them.
struct LikeCase {
  const char* text;
  const char* pattern;
  bool matches;
};

TEST(Wql, LikeIgnoresCaseAndKnowsPercentAndUnderscore) {
  // % matches any run of characters, including none, and _ matches exactly one. The whole text
  // must match, so a pattern without a trailing % is not a prefix test. Case is ignored, and the
  // forty a's fail because the pattern demands a final b. The last case shows that % also matches
  // a literal % in the text.
  const LikeCase cases[] = {
      {"SCSI\\Disk&Ven_Samsung\\4&2AB_0", "scsi\\disk&ven_samsung\\4&2ab%", true},
      {"SCSI\\Disk\\4&2AB_0", "SCSI\\Disk\\4&2AB", false},
      {"abc", "abc", true},
      {"abc", "ab", false},
      {"abc", "a_c", true},
      {"ac", "a_c", false},
      {"abc", "%", true},
      {"", "%", true},
      {"", "", true},
      {"", "_", false},
      {"abcabcabd", "%abd", true},
      {"abcabcabd", "a%c%d", true},
      {"abcabcabd", "a%c%e", false},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "%a%a%a%a%a%a%a%a%b", false},
      {"x%y", "x%%y", true},
  };
  for (const LikeCase& c : cases) {
    EXPECT_EQ(WqlLike(c.text, c.pattern), c.matches) << c.text << " LIKE " << c.pattern;
  }
}

TEST(Wql, EqualsIgnoresAsciiCaseOnly) {
  // Only whole strings compare equal; a longer text with the same start does not match.
  EXPECT_TRUE(WqlSameText("\\\\.\\PHYSICALDRIVE3", "\\\\.\\physicalDrive3"));
  EXPECT_FALSE(WqlSameText("\\\\.\\PHYSICALDRIVE3", "\\\\.\\PHYSICALDRIVE30"));
  EXPECT_FALSE(WqlSameText("abc", "abd"));
}

}  // namespace
}  // namespace kalvex
