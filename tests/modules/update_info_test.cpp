/*
 * Tests the parser of the update information text and the version comparison that decides whether
 * an offered version counts as newer. Each malformed text must raise an Exception rather than
 * yield a partial result.
 */
#include "modules/update_info.h"

#include <gtest/gtest.h>

#include "platform/base/errors.h"

namespace kalvex {
namespace {

// File URLs that are not absolute are resolved against this address.
const char kInfoUrl[] = "http://127.0.0.1:9/updates/ORVANTA_KALVEX_PRO/100.inf";

TEST(UpdateInfo, ReadsVersionRestartAndFilesInNumberOrder) {
  // Mixes CRLF and LF line ends, a comment line starting with ";", spaces around "=", and keys and
  // section names in any case; File2 comes before file1, yet the files are returned in number
  // order.
  const TUpdateInfo info = ParseUpdateInfo(
      "; the next version\r\n[Update]\r\nversion = 101\r\nRestart=1\r\n\r\n"
      "[File2]\nURL=http://files.example/x.png\nSize=3\nCRC32=0000abcd\nTarget=Data/x.png\n"
      "[file1]\nurl=files/TELMORA_KALVEX\nsize=12\ncrc32=1A2B3C4D\ntarget=TELMORA_KALVEX\n"
      "Description=The program\n",
      kInfoUrl);
  EXPECT_EQ("101", info.Version);
  EXPECT_TRUE(info.Restart);
  ASSERT_EQ(2u, info.Files.size());
  // The relative "files/TELMORA_KALVEX" replaces the last part, "100.inf", of the information's
  // address.
  EXPECT_EQ("http://127.0.0.1:9/updates/ORVANTA_KALVEX_PRO/files/TELMORA_KALVEX",
            info.Files[0].URL);
  EXPECT_EQ(12u, info.Files[0].Size);
  EXPECT_EQ(0x1A2B3C4Du, info.Files[0].CRC32);
  EXPECT_EQ("The program", info.Files[0].Description);
  EXPECT_EQ("http://files.example/x.png", info.Files[1].URL);
  // The checksum is read as hexadecimal in either case: "0000abcd" gives 0xABCD.
  EXPECT_EQ(0xABCDu, info.Files[1].CRC32);
  EXPECT_EQ("Data/x.png", info.Files[1].Target);
}

TEST(UpdateInfo, IncompleteOrMalformedInformationIsRefused) {
  const std::string file = "[File1]\nURL=a\nSize=1\nCRC32=00000001\nTarget=a\n";
  // Refused in turn: empty text, files without an [Update] section, a missing or non-numeric
  // version, a Restart other than 0 or 1, a key outside any section, a line without "=", a
  // repeated [Update], a file numbering that skips 1, a file missing URL or Target, a negative
  // size, and a checksum that is not eight hex digits.
  const char* texts[] = {
      "",
      "[File1]\nURL=a\nSize=1\nCRC32=00000001\nTarget=a\n",
      "[Update]\n",
      "[Update]\nVersion=1.x\n",
      "[Update]\nVersion=101\nRestart=yes\n",
      "Version=101\n",
      "[Update]\nVersion=101\nnonsense\n",
      "[Update]\nVersion=101\n[Update]\nVersion=102\n",
      "[Update]\nVersion=101\n[File2]\nURL=a\nSize=1\nCRC32=00000001\nTarget=a\n",
      "[Update]\nVersion=101\n[File1]\nSize=1\nCRC32=00000001\nTarget=a\n",
      "[Update]\nVersion=101\n[File1]\nURL=a\nSize=-1\nCRC32=00000001\nTarget=a\n",
      "[Update]\nVersion=101\n[File1]\nURL=a\nSize=1\nCRC32=1\nTarget=a\n",
      "[Update]\nVersion=101\n[File1]\nURL=a\nSize=1\nCRC32=0000000G\nTarget=a\n",
      "[Update]\nVersion=101\n[File1]\nURL=a\nSize=1\nCRC32=00000001\n",
  };
  for (const char* text : texts) EXPECT_THROW(ParseUpdateInfo(text, kInfoUrl), Exception) << text;
  // The smallest accepted text is a version plus one complete file; Restart and Description may be
  // left out.
  EXPECT_NO_THROW(ParseUpdateInfo("[Update]\nVersion=101\n" + file, kInfoUrl));
}

TEST(UpdateInfo, VersionsCompareNumberByNumber) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // Parts compare as numbers, so 1.10 beats 1.9, and missing parts count as zero, so 1.0.0 equals
  // 1.
  const Case cases[] = {{"101", "100", 1},  {"100", "100", 0}, {"99", "100", -1},
                        {"1.10", "1.9", 1}, {"1.0.0", "1", 0}, {"2", "1.99.99", 1}};
  for (const Case& c : cases) {
    const int result = CompareVersions(c.a, c.b);
    // Only the sign of the result is checked, not its size.
    EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << c.a << " vs " << c.b;
  }
  // An empty part between dots makes the version invalid.
  EXPECT_THROW(CompareVersions("1..2", "1"), Exception);
}

}  // namespace
}  // namespace kalvex
