/*
 * Checks UrlEncode, which leaves scheme, user, host and port as written and percent-encodes the
 * path and query. An existing escape is encoded again, so %20 becomes %2520, and non-ASCII
 * characters become their UTF-8 bytes. A '+' is encoded in the path but kept in the query.
 */
#include "platform/text/url_encode.h"

#include <gtest/gtest.h>

namespace kalvex {
namespace {

TEST(UrlEncode, EncodesPathAndQueryKeepingSchemeHostAndPort) {
  struct Case {
    const char* url;
    const char* encoded;
  };
  const Case cases[] = {
      {"http://host/plain/path.php?a=1&b=2", "http://host/plain/path.php?a=1&b=2"},
      {"http://host:8080/a b/c+d.php?q=x y+z", "http://host:8080/a%20b/c%2Bd.php?q=x%20y+z"},
      {"http://host/100%?p=5%", "http://host/100%25?p=5%25"},
      {"http://host/%20", "http://host/%2520"},
      {"http://host/\"*<>#{}|\\^[]`", "http://host/%22%2A%3C%3E%23%7B%7D%7C%5C%5E%5B%5D%60"},
      {"http://host/?a=\"#{}", "http://host/?a=%22%23%7B%7D"},
      {"http://host/ä?ö=€", "http://host/%C3%A4?%C3%B6=%E2%82%AC"},
      {"http://host/a\tb\x7f", "http://host/a%09b%7F"},
      {"https://user@host:443", "https://user@host:443"},
      {"http://host?x=a b", "http://host?x=a%20b"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UrlEncode(c.url), c.encoded) << c.url;
}

}  // namespace
}  // namespace kalvex
