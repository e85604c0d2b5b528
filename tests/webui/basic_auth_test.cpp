// Credentials of the Basic scheme and the stored digest form of a password.

#include "webui/basic_auth.h"

#include <gtest/gtest.h>

namespace kalvex {
namespace {

TEST(BasicAuth, PasswordIsWhatFollowsTheFirstColon) {
  struct Case {
    const char* header;
    const char* password;
  } cases[] = {
      {"Basic dXNlcjpwYXNz", "pass"},      // user:pass
      {"basic   dXNlcjpwYXNz  ", "pass"},  // scheme without regard to case, blanks
      {"Basic OnNlY3JldA==", "secret"},    // :secret, no user name
      {"Basic dTpwOnc6eA==", "p:w:x"},     // u:p:w:x
      {"Basic dXNlcjo=", ""},              // user:
      {"Basic dXNlcg==", ""},              // no colon
      {"Basic ###", ""},                   // not base64
      {"Bearer dXNlcjpwYXNz", ""},         // another scheme
      {"BasicdXNlcjpwYXNz", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.password, BasicAuthPassword(c.header)) << c.header;
}

TEST(BasicAuth, DigestIsUpperCaseMd5OfTheWindows1252Text) {
  struct Case {
    std::string password;
    const char* digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"password", "5F4DCC3B5AA765D61D8327DEB882CF99"},
      // "ü" as UTF-8 and as a Windows-1252 byte hash alike: MD5 of the byte FC.
      {"\xC3\xBC", "CF0EECE3A23B680F6266A21AABBA4D32"},
      {"\xFC", "CF0EECE3A23B680F6266A21AABBA4D32"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.digest, PasswordDigest(c.password)) << c.password;
}

TEST(BasicAuth, ChallengeNamesTheRealm) {
  EXPECT_EQ("Basic realm=\"TELMORA KALVEX\"", BasicChallenge("TELMORA KALVEX"));
}

}  // namespace
}  // namespace kalvex
