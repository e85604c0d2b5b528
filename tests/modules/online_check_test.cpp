/*
 * Tests the cached online check and the connection-state helpers. It covers which replies count as
 * online, how many tries a failure costs, how long an answer is kept on a 32-bit millisecond tick,
 * that each thread keeps its own answer, and how a default route and a loopback address are
 * recognised. ScriptedOnlineCheck supplies the clock and connection state, while its GETs reach a
 * real loopback server.
 */
#include "modules/online_check.h"

#include <gtest/gtest.h>

#include <thread>

#include "modules/connection_state.h"
#include "tests/modules/local_http_server.h"
#include "tests/modules/scripted_online_check.h"

namespace kalvex {
namespace {

using test::HttpReply;
using test::LocalHttpServer;
using test::ScriptedOnlineCheck;

TEST(IsOnline, OnlyTheExactWordAnsweredSuccessfullyCountsAsOnline) {
  struct Case {
    HttpReply reply;
    bool online;
  };
  // Whitespace and control characters around the word are ignored, but case, punctuation and an
  // inner blank are not. Any status other than 200 fails whatever the body.
  const Case cases[] = {
      {{200, "ONLINE"}, true},  {{200, "  ONLINE\r\n"}, true}, {{200, "\n\tONLINE \x01"}, true},
      {{200, "online"}, false}, {{200, "ONLINE."}, false},     {{200, "ON LINE"}, false},
      {{200, ""}, false},       {{500, "ONLINE"}, false},      {{404, "ONLINE"}, false},
  };
  for (const Case& c : cases) {
    LocalHttpServer server;
    server.Set("/onlinecheck.html", c.reply);
    ScriptedOnlineCheck check;
    EXPECT_EQ(c.online, check.IsOnline(server.Url("/onlinecheck.html"), false)) << c.reply.body;
    // A success stops after one GET; any failure is retried until three GETs have been made.
    EXPECT_EQ(c.online ? 1 : 3, server.Hits("/onlinecheck.html")) << c.reply.body;
  }
}

TEST(IsOnline, RedirectsAreFollowed) {
  LocalHttpServer server;
  server.Set("/moved", {302, "", 0, false, "/onlinecheck.html"});
  server.Set("/onlinecheck.html", {200, "ONLINE"});
  ScriptedOnlineCheck check;
  EXPECT_TRUE(check.IsOnline(server.Url("/moved"), false));
}

TEST(IsOnline, ASilentServerCostsThreeTimedOutTriesAndGivesFalse) {
  LocalHttpServer server;
  // A silent reply means the server reads each request and never answers, so each of the three
  // tries ends only at its read time-out.
  server.Set("/onlinecheck.html", {200, "ONLINE", 0, true});
  ScriptedOnlineCheck check;
  EXPECT_FALSE(check.IsOnline(server.Url("/onlinecheck.html"), false));
  EXPECT_EQ(3, server.Hits("/onlinecheck.html"));
}

TEST(IsOnline, AnAnswerWithinTheReadTimeOutCounts) {
  LocalHttpServer server;
  // A 200 ms delay before the reply falls within the online check's read time-out.
  server.Set("/onlinecheck.html", {200, "ONLINE", 200});
  ScriptedOnlineCheck check;
  EXPECT_TRUE(check.IsOnline(server.Url("/onlinecheck.html"), false));
}

TEST(IsOnline, NoConnectionIsFalseWithoutARequestAndStillCached) {
  LocalHttpServer server;
  server.Set("/onlinecheck.html", {200, "ONLINE"});
  ScriptedOnlineCheck check;
  // Without a connection the answer is false and no GET is made. That false is cached: 10 s later,
  // with the connection back, it is still returned and gets stays 0.
  check.connected = false;
  EXPECT_FALSE(check.IsOnline(server.Url("/onlinecheck.html"), false));
  check.connected = true;
  check.tick += 10000;
  EXPECT_FALSE(check.IsOnline(server.Url("/onlinecheck.html"), false));
  EXPECT_EQ(0, check.gets);
}

TEST(IsOnline, AnswerIsKeptFor25SecondsAcrossTheTickWrap) {
  LocalHttpServer server;
  server.Set("/onlinecheck.html", {200, "ONLINE"});
  const std::string url = server.Url("/onlinecheck.html");
  struct Step {
    uint32_t advance;
    bool force;
    int getsAfter;
  };
  // From the start tick, +0 asks (1 GET), and +10000 then +15000 reach exactly 25000 ms and reuse
  // the answer. +1 makes 25001 and asks again (2), a forced check asks (3) and restarts the span,
  // and +25000 after that is still cached.
  const Step steps[] = {{0, false, 1}, {10000, false, 1}, {15000, false, 1},
                        {1, false, 2}, {0, true, 3},      {25000, false, 3}};
  ScriptedOnlineCheck check;
  check.tick = 0xFFFFF000u;  // the 25 s span crosses the wrap of the 32-bit tick
  for (const Step& s : steps) {
    check.tick += s.advance;
    EXPECT_TRUE(check.IsOnline(url, s.force));
    EXPECT_EQ(s.getsAfter, check.gets) << "after +" << s.advance;
  }
}

TEST(IsOnline, ACachedFalseIsAnsweredWithoutNetwork) {
  LocalHttpServer server;
  server.Set("/onlinecheck.html", {200, "OFFLINE"});
  ScriptedOnlineCheck check;
  EXPECT_FALSE(check.IsOnline(server.Url("/onlinecheck.html"), false));
  server.Set("/onlinecheck.html", {200, "ONLINE"});
  check.tick += 10000;
  EXPECT_FALSE(check.IsOnline(server.Url("/onlinecheck.html"), false));
  // The OFFLINE reply costs three tries. The second call 10 s later reuses the cached false even
  // though the server now says ONLINE.
  EXPECT_EQ(3, check.gets);
}

TEST(IsOnline, TheFirstCheckOfAThreadAsksEvenRightAfterBoot) {
  LocalHttpServer server;
  server.Set("/onlinecheck.html", {200, "ONLINE"});
  ScriptedOnlineCheck check;
  check.tick = 100;  // a tick count below 25000 must not read as a fresh cached "offline"
  EXPECT_TRUE(check.IsOnline(server.Url("/onlinecheck.html"), false));
}

TEST(IsOnline, EachThreadKeepsItsOwnAnswer) {
  LocalHttpServer server;
  server.Set("/onlinecheck.html", {200, "ONLINE"});
  const std::string online = server.Url("/onlinecheck.html");
  const std::string offline = server.Url("/missing");
  // Uses the real IsOnline, whose cached answer belongs to the calling thread. The other thread's
  // first call asks the 404 path and gets false, while this thread keeps its cached true even for
  // that address.
  ASSERT_TRUE(IsOnline(online, false));
  bool other = true;
  std::thread([&] { other = IsOnline(offline, false); }).join();
  EXPECT_FALSE(other);
  EXPECT_TRUE(IsOnline(offline, false));  // this thread's answer is untouched
}

TEST(ConnectionState, DefaultRouteIsAnUpRouteToZero) {
  const std::string head = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n";
  struct Case {
    const char* rows;
    bool expected;
  };
  // A row with destination 00000000 and flags 0003 is a default route. A nonzero destination, or
  // flags 0002 without the lowest bit, is not, and a table holding only its header has none.
  const Case cases[] = {
      {"eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\n", true},
      {"eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\n", false},
      {"eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\n", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, HasDefaultRoute(head + c.rows)) << c.rows;
}

TEST(ConnectionState, LoopbackServersAreAlwaysReachable) {
  struct Case {
    const char* url;
    bool loopback;
  };
  const Case cases[] = {{"http://127.0.0.1:8080/x", true},      {"http://127.8.9.1/", true},
                        {"http://LocalHost/x", true},           {"http://[::1]:80/", true},
                        {"https://update.orvanta.com/", false}, {"http://10.0.0.1/", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.loopback, IsLoopbackUrl(c.url)) << c.url;
    if (c.loopback) {
      EXPECT_TRUE(InternetConnected(c.url)) << c.url;
    }
  }
}

}  // namespace
}  // namespace kalvex
