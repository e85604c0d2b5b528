#include "modules/html_notify_rule.h"

#include <gtest/gtest.h>

#include "desktop/product_constants.h"
#include "platform/registry/registry.h"
#include "tests/modules/local_http_server.h"
#include "tests/modules/scripted_online_check.h"
#include "tests/service/service_test_support.h"

namespace kalvex {
namespace {

using test::HttpReply;
using test::LocalHttpServer;

const char kEmptyDigest[] = "D41D8CD98F00B204E9800998ECF8427E";

// The advert page on a stand-in server, with the thread's online test already
// passed (as the update check leaves it) unless a test says otherwise.
class NotifyPage : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Set("/onlinecheck.html", {200, "ONLINE"});
    ASSERT_TRUE(online_.IsOnline(server_.Url("/onlinecheck.html"), false));
    online_.tick += 5000;
  }
  std::optional<std::string> Navigate() {
    return NotifyPageToShow(PageUrl(), GetProductRegPath(), online_);
  }
  std::string PageUrl() { return server_.Url("/ad/ad.php?versionflag=&lang=EN"); }
  std::string StoredHash() {
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.OpenKeyReadOnly(GetProductRegPath()) || !reg.ValueExists("IHash")) return "(none)";
    return reg.ReadString("IHash");
  }

  test::ScopedRegistry registry_;
  LocalHttpServer server_;
  test::ScriptedOnlineCheck online_;
};

TEST_F(NotifyPage, ShownOnceForEachNewContentOverThreeNavigations) {
  server_.Set("/ad/ad.php", {200, "<html><title>News</title>A</html>"});
  EXPECT_EQ(PageUrl(), Navigate().value_or("(not shown)"));
  EXPECT_EQ("EB78FAEBCC34879B666348C5DDC0DFF1", StoredHash());
  EXPECT_FALSE(Navigate().has_value());
  server_.Set("/ad/ad.php", {200, "<html><title>News</title>B</html>"});
  EXPECT_TRUE(Navigate().has_value());
  EXPECT_NE("EB78FAEBCC34879B666348C5DDC0DFF1", StoredHash());
  EXPECT_EQ(3, server_.Hits("/ad/ad.php"));
}

TEST_F(NotifyPage, NotFoundShowsNothingAndKeepsTheStoredDigest) {
  server_.Set("/ad/ad.php", {200, "first"});
  ASSERT_TRUE(Navigate().has_value());
  const std::string before = StoredHash();
  server_.Set("/ad/ad.php", {404, "gone"});
  EXPECT_FALSE(Navigate().has_value());
  EXPECT_EQ(before, StoredHash());
}

TEST_F(NotifyPage, FailingPageIsAnEmptyPageShownOnlyOnce) {
  const HttpReply failures[] = {{500, "error page"}, {200, "late", 0, true}};
  for (const HttpReply& failure : failures) {
    TRegistry(HKEY_CURRENT_USER).DeleteKey(GetProductRegPath());
    server_.Set("/ad/ad.php", failure);
    EXPECT_TRUE(Navigate().has_value()) << failure.status;  // a silent server times out
    EXPECT_EQ(kEmptyDigest, StoredHash());
    EXPECT_FALSE(Navigate().has_value());
  }
  TRegistry(HKEY_CURRENT_USER).DeleteKey(GetProductRegPath());
  const std::string unreachable = "http://127.0.0.1:1/ad/ad.php";  // nobody listens there
  EXPECT_TRUE(NotifyPageToShow(unreachable, GetProductRegPath(), online_).has_value());
  EXPECT_EQ(kEmptyDigest, StoredHash());
  EXPECT_FALSE(NotifyPageToShow(unreachable, GetProductRegPath(), online_).has_value());
}

TEST_F(NotifyPage, BrowserGetsTheAidSuffixTheDigestDoesNot) {
  {
    TRegistry machine(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(GetProductRegPath(), true));
    machine.WriteString("AID", "77x");
  }
  server_.Set("/ad/ad.php", {200, "page"});
  EXPECT_EQ(PageUrl() + "&AID=77x", Navigate().value_or(""));
  EXPECT_EQ(server_.Targets().back(), "/ad/ad.php?versionflag=&lang=EN");
}

TEST_F(NotifyPage, OfflineShowsNothingWithoutFetchingThePage) {
  online_.connected = false;
  ASSERT_FALSE(online_.IsOnline(server_.Url("/onlinecheck.html"), true));
  server_.Set("/ad/ad.php", {200, "page"});
  EXPECT_FALSE(Navigate().has_value());
  EXPECT_EQ(0, server_.Hits("/ad/ad.php"));
  EXPECT_EQ("(none)", StoredHash());
}

TEST_F(NotifyPage, AfterTheCacheRunsOutThePageItselfMustAnswerOnline) {
  server_.Set("/ad/ad.php", {200, "<html>advert</html>"});
  online_.tick += 25000;
  EXPECT_FALSE(Navigate().has_value());
  EXPECT_EQ(3, server_.Hits("/ad/ad.php"));  // the online test's tries only
  EXPECT_EQ("(none)", StoredHash());
}

TEST(NotifyPageDigest, HashesTheWindows1252FormOfThePage) {
  EXPECT_EQ("961F50F6282239D09E48F812C1CA7276", NotifyPageDigest("caf\xC3\xA9"));
  EXPECT_EQ("961F50F6282239D09E48F812C1CA7276", NotifyPageDigest("caf\xE9"));  // already 8-bit
  EXPECT_EQ(kEmptyDigest, NotifyPageDigest(""));
}

}  // namespace
}  // namespace kalvex
