// The stored digest of the Remote Monitor's password, as the setting and checking
// sides make it.

#include "platform/text/password_digest.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kalvex {
namespace {

// The UTF-8 and the single-byte form of u umlaut give the same digest, which shows that characters
// with a Windows-1252 byte are digested as that byte. Characters without one, like the Cyrillic
// letters and the numero sign, keep their UTF-8 bytes. A text can mix both, as the euro sign
// followed by the numero sign does.
TEST(PasswordDigest, Windows1252TextKeepsItsDigestOtherCharactersCountAsUtf8) {
  struct Case {
    const char* name;
    std::string password;
    const char* digest;
  } cases[] = {
      {"empty", "", "D41D8CD98F00B204E9800998ECF8427E"},
      {"ASCII", "password", "5F9706BFAF87B74CDA08AE7B830DC6D0"},
      {"u umlaut as UTF-8: the byte FC", "\xC3\xBC", "CF0EECE3A23B680F6266A21AABBA4D32"},
      {"u umlaut as a Windows-1252 byte", "\xFC", "CF0EECE3A23B680F6266A21AABBA4D32"},
      {"Cyrillic: its UTF-8 bytes", "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C",
       "5EBE553E01799A927B1D045924BBD4FD"},
      {"euro sign, then numero sign: bytes 80 E2 84 96", "\xE2\x82\xAC\xE2\x84\x96",
       "646A8DA987B1766BBB71F0A0148D3F04"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.digest, PasswordDigest(c.password)) << c.name;
}

TEST(PasswordDigest, PasswordsOutsideWindows1252AreNotOneAnother) {
  const std::string passwords[] = {
      "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C",  // Пароль
      "\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96\xD0\x96",  // ЖЖЖЖЖЖ
      "??????",
      "\xE5\xAF\x86\xE7\xA0\x81",  // 密码
      "\xF0\x9F\x94\x91",          // a key emoji
  };
  std::set<std::string> digests;
  for (const std::string& p : passwords) digests.insert(PasswordDigest(p));
  EXPECT_EQ(std::size(passwords), digests.size());
}

TEST(PasswordDigest, NoPasswordIsTheEmptyTextOrTheEmptyPasswordsDigest) {
  const struct {
    const char* digest;
    bool none;
  } cases[] = {
      {"", true},
      {"D41D8CD98F00B204E9800998ECF8427E", true},
      {"d41d8cd98f00b204e9800998ecf8427e", true},
      {"5F9706BFAF87B74CDA08AE7B830DC6D0", false},
      {"dkmwqzpx", false},
  };
  // The empty text and the empty password's digest, in either letter case, count as no password.
  // Any other digest does not.
  for (const auto& c : cases) EXPECT_EQ(c.none, IsNoPasswordDigest(c.digest)) << c.digest;
  EXPECT_TRUE(IsNoPasswordDigest(PasswordDigest("")));
}

}  // namespace
}  // namespace kalvex
