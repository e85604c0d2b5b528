/*
 * Tests the rule that decides whether the notify page is shown. NotifyPageToShow checks that the
 * machine is online and fetches the page. It hands back address, bytes, content type and digest
 * only when the fetch completed and the digest differs from the IHash value under the product's
 * registry key. RecordNotifyPageShown then stores that digest. A local HTTP server serves the
 * page, a scripted online check with its own tick count decides connectivity, and registry_ is in
 * place for each test.
 */
#include "modules/html_notify_rule.h"

#include <gtest/gtest.h>

#include "desktop/product_constants.h"
#include "platform/registry/registry.h"
#include "tests/modules/local_http_server.h"
#include "tests/modules/scripted_online_check.h"
#include "tests/modules/streaming_http_server.h"
#include "tests/service/service_test_support.h"

namespace kalvex {
namespace {

using test::HttpReply;
using test::LocalHttpServer;
using test::StreamingHttpServer;

// The digest NotifyPageDigest gives for empty text, checked at the end.
const char kEmptyDigest[] = "D41D8CD98F00B204E9800998ECF8427E";

// The advert page on a stand-in server, with the thread's online test already
// passed (as the update check leaves it) unless a test says otherwise.
class NotifyPage : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Set("/onlinecheck.html", {200, "ONLINE"});
    ASSERT_TRUE(online_.IsOnline(server_.Url("/onlinecheck.html"), false));
    // The passed check is cached, and 5000 ticks later it still counts, so navigations do not
    // probe again.
    online_.tick += 5000;
  }
  // The rule as the window runs it: a page to show is recorded as shown.
  std::optional<std::string> Navigate() {
    const std::optional<TNotifyPage> page =
        NotifyPageToShow(PageUrl(), GetProductRegPath(), online_);
    // Only a page that is to be shown is recorded, so a navigation that shows nothing leaves the
    // stored digest alone.
    if (!page) return std::nullopt;
    RecordNotifyPageShown(GetProductRegPath(), *page);
    return page->address;
  }
  std::string PageUrl() { return server_.Url("/ad/ad.php?versionflag=&lang=EN"); }
  std::string StoredHash() {
    TRegistry reg(HKEY_CURRENT_USER);
    // "(none)" stands for a missing key or value, so tests can compare it as text.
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
  // Every navigation fetches the page, including the one that showed nothing.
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

// The window shows only bytes that were fetched in full: a failed or cut fetch
// shows nothing, and the digest of what was shown last stays.
TEST_F(NotifyPage, AFailedOrCutFetchShowsNothingAndKeepsTheStoredDigest) {
  server_.Set("/ad/ad.php", {200, "first"});
  ASSERT_TRUE(Navigate().has_value());
  const std::string shown = StoredHash();
  StreamingHttpServer endless(StreamingHttpServer::Mode::kEndless);
  StreamingHttpServer chunkedEndless(StreamingHttpServer::Mode::kChunked);
  struct Case {
    const char* name;
    std::string url;
  };
  const Case cases[] = {{"error status", server_.Url("/error")},
                        {"silent", server_.Url("/silent")},
                        {"endless", endless.Url("/ad/ad.php")},
                        {"chunked and endless", chunkedEndless.Url("/ad/ad.php")},
                        {"unreachable", "http://127.0.0.1:1/ad/ad.php"}};  // nobody listens there
  server_.Set("/error", {500, "error page"});
  server_.Set("/silent", {200, "late", 0, true});
  // Each failure runs twice: once with the shown page's digest stored and once after the product
  // key is deleted. Neither state may change.
  for (const std::string& digest : {shown, std::string("(none)")}) {
    if (digest == "(none)") TRegistry(HKEY_CURRENT_USER).DeleteKey(GetProductRegPath());
    for (const Case& c : cases) {
      EXPECT_FALSE(NotifyPageToShow(c.url, GetProductRegPath(), online_).has_value()) << c.name;
      EXPECT_EQ(digest, StoredHash()) << c.name;
    }
  }
}

// The page travels as fetched, with its type, to be shown without a second request;
// nothing is stored until it was shown.
TEST_F(NotifyPage, ThePageComesWithItsBytesAndIsStoredOnlyOnceShown) {
  const std::string bytes = "<html><title>caf\xE9</title></html>";
  HttpReply reply{200, bytes};
  reply.contentType = "text/html; charset=windows-1252";
  server_.Set("/ad/ad.php", reply);
  for (int i = 0; i < 2; ++i) {
    const std::optional<TNotifyPage> page =
        NotifyPageToShow(PageUrl(), GetProductRegPath(), online_);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(bytes, page->content);
    EXPECT_EQ("text/html; charset=windows-1252", page->contentType);
    EXPECT_EQ(NotifyPageDigest(bytes), page->digest);
    // Asking alone stores nothing, so the same page is offered again on the second pass.
    EXPECT_EQ("(none)", StoredHash());
  }
  RecordNotifyPageShown(GetProductRegPath(),
                        *NotifyPageToShow(PageUrl(), GetProductRegPath(), online_));
  EXPECT_EQ(NotifyPageDigest(bytes), StoredHash());
  EXPECT_FALSE(NotifyPageToShow(PageUrl(), GetProductRegPath(), online_).has_value());
  // Two asks come from the loop, one from recording and one from the last ask, which shows
  // nothing.
  EXPECT_EQ(4, server_.Hits("/ad/ad.php"));
}

TEST_F(NotifyPage, BrowserGetsTheAidSuffixTheDigestDoesNot) {
  {
    TRegistry machine(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKey(GetProductRegPath(), true));
    // AID is read from the product's machine-wide key.
    machine.WriteString("AID", "77x");
  }
  server_.Set("/ad/ad.php", {200, "page"});
  EXPECT_EQ(PageUrl() + "&AID=77x", Navigate().value_or(""));
  // The fetched request carries no AID; only the address handed to the browser has it.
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
  // With 5000 plus 25000 ticks since the passed check, the cached result no longer counts. The
  // page address itself is then probed and does not pass, so the page is never fetched for
  // showing.
  online_.tick += 25000;
  EXPECT_FALSE(Navigate().has_value());
  EXPECT_EQ(3, server_.Hits("/ad/ad.php"));  // the online test's tries only
  EXPECT_EQ("(none)", StoredHash());
}

TEST(NotifyPageDigest, HashesTheWindows1252FormOfThePage) {
  // UTF-8 text is hashed in its Windows-1252 form, so the two-byte and one-byte spellings of é
  // share a digest.
  EXPECT_EQ("961F50F6282239D09E48F812C1CA7276", NotifyPageDigest("caf\xC3\xA9"));
  EXPECT_EQ("961F50F6282239D09E48F812C1CA7276", NotifyPageDigest("caf\xE9"));  // already 8-bit
  EXPECT_EQ(kEmptyDigest, NotifyPageDigest(""));
}

}  // namespace
}  // namespace kalvex
