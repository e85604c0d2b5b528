/*
 * Checks the limits HttpGet puts on a reply, using loopback servers that never finish on their
 * own. It covers each module's body cap, a refused oversized Content-Length, the total and
 * lowest-rate time limits, cancellation by a termination request, and the rule that a redirect may
 * not go from https to http. Each test builds its own servers, whose destructors stop their
 * threads when the test scope ends.
 */
#include "modules/http_get.h"

#include <gtest/gtest.h>

#include <thread>

#include "desktop/termination_request.h"
#include "modules/online_check.h"
#include "modules/online_statistics.h"
#include "modules/update_download.h"
#include "modules/update_preflight.h"
#include "tests/modules/local_http_server.h"
#include "tests/modules/streaming_http_server.h"
#include "tests/modules/tls_redirect_server.h"

namespace kalvex {
namespace {

using test::StreamingHttpServer;

struct ModuleRequest {
  const char* name;
  HttpOptions options;
};

// The four option sets used by the program's modules, each named so a failed expectation says
// which one broke; the drip test takes the first two by index, so the order matters.
std::vector<ModuleRequest> ModuleRequests() {
  return {{"online check", OnlineCheckOptions()},
          {"notification page", NotifyPageOptions()},
          {"update information", UpdateRequestOptions("TWebUpdate")},
          {"statistics", StatisticsRequestOptions()}};
}

TEST(HttpGetLimits, EveryModuleRequestStopsAnEndlessBodyAtItsCap) {
  StreamingHttpServer server(StreamingHttpServer::Mode::kEndless);
  for (const ModuleRequest& request : ModuleRequests()) {
    const HttpResult reply = HttpGet(server.Url("/endless"), request.options);
    EXPECT_FALSE(reply.completed) << request.name;
    EXPECT_LE(reply.body.size(), request.options.maxBodyBytes) << request.name;
    // Besides holding the body to the cap, each module's cap must itself stay at or below 1 MiB.
    EXPECT_LE(request.options.maxBodyBytes, 1024u * 1024) << request.name;
    EXPECT_NE(reply.error.find("larger than"), std::string::npos) << request.name << reply.error;
  }
}

TEST(HttpGetLimits, SmallCapsForTheOnlineCheckAndThePageLargerForTheUpdateInformation) {
  EXPECT_LE(OnlineCheckOptions().maxBodyBytes, 64u * 1024);
  EXPECT_LE(NotifyPageOptions().maxBodyBytes, UpdateRequestOptions("").maxBodyBytes);
}

TEST(HttpGetLimits, AnUpdateFilesTimeLimitGrowsWithItsSize) {
  struct Case {
    uint64_t size;
    int limitMs;
  };
  // The limit is 600000 ms plus 1000 ms for each 32 KiB. So 32 KiB gives 601000, 64 MiB is 2048
  // such blocks and gives 2648000, and kMaxUpdateFileBytes at 16384 blocks is 512 MiB. Any larger
  // size gets that same ceiling.
  const Case cases[] = {
      {0, 600000},
      {32 * 1024, 601000},
      {64ull * 1024 * 1024, 600000 + 2048 * 1000},
      {kMaxUpdateFileBytes, 600000 + 16384 * 1000},
      {kMaxUpdateFileBytes * 8, 600000 + 16384 * 1000},  // never above the largest file's
  };
  for (const Case& c : cases) EXPECT_EQ(c.limitMs, UpdateFileTotalTimeoutMs(c.size)) << c.size;
}

TEST(HttpGetLimits, AnAnnouncedSizeAboveTheCapIsRefused) {
  // The server claims a 20 GiB Content-Length, so the request must fail before any body byte is
  // kept.
  StreamingHttpServer server(StreamingHttpServer::Mode::kEndless, 20ull * 1024 * 1024 * 1024);
  const HttpResult reply = HttpGet(server.Url("/huge"), NotifyPageOptions());
  EXPECT_FALSE(reply.completed);
  EXPECT_TRUE(reply.body.empty());
}

// The read time-out only measures silence: a body that keeps dripping must still end.
TEST(HttpGetLimits, ADrippingBodyEndsAtTheTotalTimeLimit) {
  // This server sends one byte every 100 ms. The online check's and the notification page's
  // options must both end it, and so must a bare HttpOptions with a 1500 ms total.
  StreamingHttpServer server(StreamingHttpServer::Mode::kDrip);
  for (ModuleRequest request : {ModuleRequests()[0], ModuleRequests()[1]}) {
    const HttpResult reply = HttpGet(server.Url("/drip"), request.options);
    EXPECT_FALSE(reply.completed) << request.name;
    EXPECT_FALSE(reply.error.empty()) << request.name;
  }
  HttpOptions options;
  options.readTimeoutMs = 1000;
  options.totalTimeoutMs = 1500;
  EXPECT_FALSE(HttpGet(server.Url("/drip"), options).completed);
}

// A body that keeps dripping below the lowest rate ends after the rate's first
// window, long before its time limit; a fast one is not held by the rate.
TEST(HttpGetLimits, ABodySlowerThanTheLowestRateEndsAfterItsWindow) {
  HttpOptions options;
  options.totalTimeoutMs = 60000;
  options.maxBodyBytes = 8 * 1024 * 1024;
  options.lowestBytesPerSecond = 1024;
  options.lowestRateWindowMs = 500;
  StreamingHttpServer drip(StreamingHttpServer::Mode::kDrip);
  // One byte per 100 ms is about 10 bytes a second, far under 1024. So the request ends once the
  // first 500 ms window is measured, not at the 60 s limit.
  const HttpResult slow = HttpGet(drip.Url("/drip"), options);
  EXPECT_FALSE(slow.completed);
  EXPECT_EQ("The reply came slower than 1024 bytes a second", slow.error);
  // With a 50 ms window the endless server still beats 1024 bytes a second. That request ends at
  // the 8 MiB body cap instead, which the "larger than" error shows.
  options.lowestRateWindowMs = 50;
  StreamingHttpServer endless(StreamingHttpServer::Mode::kEndless);
  const HttpResult fast = HttpGet(endless.Url("/endless"), options);
  EXPECT_NE(fast.error.find("larger than"), std::string::npos) << fast.error;
}

TEST(HttpGetLimits, ATerminationRequestEndsARunningRequest) {
  StreamingHttpServer server(StreamingHttpServer::Mode::kDrip);
  // Waits until the server has counted a request, so termination is raised while the GET is
  // already running rather than before it starts.
  std::thread signal([&] {
    while (server.Requests() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    RequestTermination();
  });
  HttpOptions options;
  options.totalTimeoutMs = 60000;
  const HttpResult reply = HttpGet(server.Url("/drip"), options);
  signal.join();
  EXPECT_FALSE(reply.completed);
  EXPECT_EQ("The request was cancelled", reply.error);
  EXPECT_FALSE(HttpGet(server.Url("/drip"), options).completed);  // nor does a new one run
  // The termination state outlives the request and stops later ones, so it is reset here; a failed
  // EXPECT above does not skip this line.
  ResetTerminationForTesting();
}

// Whoever can rewrite the plain reply must not get the request back once it went
// out protected; a redirect that keeps or raises the protection is followed.
TEST(HttpGetLimits, ARedirectNeverGoesFromHttpsToHttp) {
  test::LocalHttpServer plain;
  plain.Set("/plain", {200, "ONLINE"});
  // The https server answers every request with a 302 to the plain server. Trusting its test
  // certificate lets the handshake succeed, so only the redirect rule decides the outcome.
  test::TlsRedirectServer secure(plain.Url("/plain"));
  HttpOptions options = OnlineCheckOptions();
  options.trustedCertificates = secure.Certificate();
  const HttpResult reply = HttpGet(secure.Url("/onlinecheck.html"), options);
  // One request at the secure server and no hit at the plain one show the redirect to http was
  // refused, not tried.
  EXPECT_EQ(1, secure.Requests());
  EXPECT_FALSE(reply.Succeeded());
  EXPECT_EQ(0, plain.Hits("/plain"));

  // Second leg: plain /up redirects to secure /up, which in turn redirects to plain /plain.
  plain.Set("/up", {302, "", 0, false, secure.Url("/up")});
  EXPECT_FALSE(HttpGet(plain.Url("/up"), options).Succeeded());
  EXPECT_EQ(2, secure.Requests());  // http to https is followed, and back again is not
  EXPECT_EQ(0, plain.Hits("/plain"));
}

}  // namespace
}  // namespace kalvex
