/*
 * Tests CurlUrlRequester against a local HTTP server on a loopback ephemeral port, and against a
 * server that accepts connections but never answers. A request either completes or throws
 * Exception. It throws for an HTTP error status, a refused connection, a file or empty URL, the
 * requester's total time limit, or CancelUrlRequests, which ends every request in flight.
 */
#include "platform/system/url_request.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "platform/base/errors.h"
#include "platform/system/url_request_limits.h"
#include "tests/loopback_listener.h"
#include "tests/silent_http_server.h"

namespace kalvex {
namespace {

// A loopback HTTP server on an ephemeral port for the life of one test:
// "/alarm..." answers 200 and records the request target, "/moved" redirects
// to "/alarm?drive=moved", anything else is 404.
class LocalHttpServer {
 public:
  // port_ is declared before listen_, so it is already 0 when ListenOnLoopback fills in the chosen
  // port. The serving thread starts only once the socket is listening.
  LocalHttpServer() : listen_(test::ListenOnLoopback(port_, 8)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~LocalHttpServer() {
    // Shutting down the listening socket makes the blocked accept fail, which ends Serve so that
    // the join returns. The socket is closed only after that.
    shutdown(listen_, SHUT_RDWR);
    thread_.join();
    close(listen_);
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Returns a copy under the lock, since Serve appends from its own thread.
  std::vector<std::string> hits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return hits_;
  }

 private:
  // Connections are answered one at a time until accept fails.
  void Serve() {
    for (;;) {
      const int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      Answer(fd);
      close(fd);
    }
  }

  void Answer(int fd) {
    const std::string request = test::ReadRequestHead(fd);
    if (request.empty()) return;
    const std::string target = test::RequestTarget(request);
    std::string reply;
    // rfind at position 0 is a prefix test, so any target starting with /alarm, query included,
    // counts as a hit.
    if (target.rfind("/alarm", 0) == 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      hits_.push_back(target);
      reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    } else if (target == "/moved") {
      reply =
          "HTTP/1.1 302 Found\r\nLocation: /alarm?drive=moved\r\nContent-Length: 0\r\n"
          "Connection: close\r\n\r\n";
    } else {
      reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    }
    // MSG_NOSIGNAL stops a client that has already gone from raising SIGPIPE in the test process.
    send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  }

  uint16_t port_ = 0;
  int listen_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> hits_;
};

TEST(CurlUrlRequester, GetsTheUrlAndFollowsRedirections) {
  LocalHttpServer server;
  CurlUrlRequester requester;
  requester.Get(server.Url("/alarm?drive=WDC%20X"), 5000);
  requester.Get(server.Url("/moved"), 5000);
  // The redirect is followed to its Location target, and the percent-encoded query arrives exactly
  // as sent.
  EXPECT_EQ(server.hits(),
            (std::vector<std::string>{"/alarm?drive=WDC%20X", "/alarm?drive=moved"}));
}

TEST(CurlUrlRequester, HttpErrorStatusRaisesWithTheStatusLine) {
  LocalHttpServer server;
  CurlUrlRequester requester;
  try {
    requester.Get(server.Url("/missing"), 5000);
    FAIL() << "no error raised";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "HTTP/1.1 404 Not Found");
  }
}

TEST(CurlUrlRequester, FailuresRaise) {
  std::string refusedUrl;
  {
    LocalHttpServer server;
    // The server is destroyed at the end of this block, so nothing is listening on its port when
    // the URL is used.
    refusedUrl = server.Url("/alarm");
  }
  CurlUrlRequester requester;
  for (const std::string& url : {refusedUrl, std::string("file:///etc/passwd"), std::string("")})
    EXPECT_THROW(requester.Get(url, 5000), Exception) << url;
}

TEST(CurlUrlRequester, ServerThatNeverAnswersFailsAtTheTotalTimeLimit) {
  test::SilentHttpServer silent;
  // The limit given to the constructor (200) ends the request even though Get is given 5000.
  CurlUrlRequester requester(200);
  EXPECT_THROW(requester.Get(silent.Url("/alarm"), 5000), Exception);
}

TEST(CurlUrlRequester, CancellingEndsTheRequestsInFlight) {
  test::SilentHttpServer silent;
  CurlUrlRequester requester;
  std::vector<std::thread> requests;
  std::vector<std::string> errors(3);
  // errors is sized before any thread starts, and each thread writes only its own element.
  for (std::string& error : errors) {
    requests.emplace_back([&] {
      try {
        requester.Get(silent.Url("/alarm"), 5000);
      } catch (const Exception& e) {
        error = e.Message();
      }
    });
  }
  // Waits until all three requests have connected, so the cancel reaches requests in flight rather
  // than ones not yet sent.
  ASSERT_TRUE(silent.WaitForConnections(errors.size()));
  CancelUrlRequests();
  for (std::thread& request : requests) request.join();
  EXPECT_EQ(errors, std::vector<std::string>(3, "The request was cancelled"));
}

}  // namespace
}  // namespace kalvex
