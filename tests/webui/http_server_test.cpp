// The Remote Monitor's HTTP server against hostile clients on loopback: idle and
// slow connections, oversized requests, and switching off while clients hang on.

#include "webui/http_server.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/webui/raw_http_client.h"
#include "webui/http_limits.h"

namespace kalvex {
namespace {

// Clients that each began a request and add one header line every second, for 60 s at
// most, until told to stop.
class SlowClients {
 public:
  // Each client sends a head with no ending blank line, so the server keeps an unfinished request
  // open for every client.
  SlowClients(int port, int count) {
    for (int i = 0; i < count; ++i) {
      clients_.push_back(std::make_unique<RawClient>(port));
      clients_.back()->Send("GET / HTTP/1.1\r\nHost: x\r\n");
    }
    thread_ = std::thread([this] {
      // 600 rounds of 100 ms give the 60 s limit. Checking stop_ each round lets the destructor
      // return within about 100 ms.
      for (int round = 0; round < 600 && !stop_; ++round) {
        // A line goes out every tenth round, which is once a second.
        if (round % 10 == 0) {
          for (auto& client : clients_) client->Send("X-Slow: " + std::to_string(round) + "\r\n");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      // While stop_ is unset, this is reached only after the full 60 s. A test that reads
      // finished() before the destructor runs therefore learns whether the clients gave up on
      // their own.
      finished_ = true;
    });
  }
  ~SlowClients() {
    // The thread uses clients_, so it is joined here, before the members are destroyed.
    stop_ = true;
    thread_.join();
  }
  // True once they have given up by themselves.
  bool finished() const { return finished_; }

 private:
  std::vector<std::unique_ptr<RawClient>> clients_;
  std::atomic<bool> stop_{false}, finished_{false};
  std::thread thread_;
};

class HttpServerTest : public ::testing::Test {
 protected:
  HttpServerTest()
      : server_([](const httplib::Request& rq, httplib::Response& rs) {
          // Echoing the path lets a test tell which request each answer belongs to.
          rs.set_content("OK " + rq.path, "text/plain");
        }) {
    server_.SetDefaultPort(0);
    server_.SetActive(true);
    // The tests connect to the port read here, after activation.
    port_ = server_.ListeningPort();
  }
  httplib::Result Get(const std::string& path) {
    httplib::Client client("127.0.0.1", port_);
    // The 60 s read timeout matches the span of SlowClients. A server that answers only after they
    // give up still returns a result, and the finished() check catches that case.
    client.set_read_timeout(60, 0);
    return client.Get(path.c_str());
  }
  std::string Exchange(const std::string& request) {
    RawClient client(port_);
    EXPECT_TRUE(client.connected());
    client.Send(request);
    // ReadAll reads until the server closes or 20 s pass, so refusals sent without reading the
    // request are seen too.
    return client.ReadAll();
  }

  THttpServer server_;
  int port_ = 0;
};

// When there is no CRLF, find gives npos and the whole answer is returned.
std::string StatusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

TEST_F(HttpServerTest, IdleConnectionsHoldNoWorker) {
  std::vector<std::unique_ptr<RawClient>> idle;
  // There are three times as many silent connections as workers. If each one held a worker, Get
  // could not be answered.
  for (size_t i = 0; i < 3 * http_limits::kWorkerThreads; ++i)
    idle.push_back(std::make_unique<RawClient>(port_));
  httplib::Result r = Get("/page");
  ASSERT_TRUE(r);
  EXPECT_EQ("OK /page", r->body);
  // Answered while every idle connection is still held, not after they were dropped.
  size_t open = 0;
  for (auto& client : idle) open += client->StillOpen() ? 1 : 0;
  EXPECT_EQ(idle.size(), open);
}

TEST_F(HttpServerTest, SlowClientsHoldNoWorker) {
  // This is 16 clients more than there are workers, so one worker per unfinished head would leave
  // none for Get.
  SlowClients slow(port_, static_cast<int>(http_limits::kWorkerThreads) + 16);
  httplib::Result r = Get("/page");
  ASSERT_TRUE(r);
  EXPECT_EQ("OK /page", r->body);
  EXPECT_FALSE(slow.finished()) << "answered only after the slow clients gave up";
}

TEST_F(HttpServerTest, SwitchingOffDoesNotWaitForSlowClients) {
  SlowClients slow(port_, static_cast<int>(http_limits::kWorkerThreads) + 16);
  ASSERT_TRUE(Get("/"));
  // SetActive(false) must return while the clients are still sending. finished() being false shows
  // it did not wait out their 60 s.
  server_.SetActive(false);
  EXPECT_FALSE(slow.finished()) << "switched off only after the slow clients gave up";
  EXPECT_FALSE(server_.Active());
}

TEST_F(HttpServerTest, OversizedRequestsAreRefusedUnread) {
  std::string manyLines = "GET / HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 10000; ++i) manyLines += "X-Flood-" + std::to_string(i) + ": y\r\n";
  struct Case {
    const char* name;
    std::string request;
    const char* status;
  };
  const Case cases[] = {
      {"many header lines", manyLines + "\r\n", "HTTP/1.1 431"},
      {"one long header line", "GET / HTTP/1.1\r\nX-Long: " + std::string(200000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431"},
      {"body above the limit",
       "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(http_limits::kMaxBodyBytes + 1) +
           "\r\n\r\n",
       "HTTP/1.1 413"},
      {"chunked body", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       "HTTP/1.1 501"},
      {"malformed length", "POST / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", "HTTP/1.1 400"},
  };
  // Only "HTTP/1.1 " and the three-digit code are compared, and the reason phrase is ignored.
  for (const Case& c : cases)
    EXPECT_EQ(c.status, StatusLine(Exchange(c.request)).substr(0, 12)) << c.name;
  // Within the limits, a request with many headers and a body is answered.
  std::string fine = "POST /form HTTP/1.1\r\nHost: x\r\nConnection: close\r\n";
  // This adds kMaxHeaderLines - 4 lines. With Host, Connection and Content-Length that makes
  // kMaxHeaderLines - 1 header lines, so with a limit of 100 there are 96 + 3 = 99. "Connection:
  // close" makes ReadAll return.
  for (size_t i = 0; i + 4 < http_limits::kMaxHeaderLines; ++i)
    fine += "X-H" + std::to_string(i) + ": v\r\n";
  fine += "Content-Length: 5\r\n\r\nhello";
  std::string answer = Exchange(fine);
  EXPECT_EQ("HTTP/1.1 200 OK", StatusLine(answer));
  EXPECT_NE(std::string::npos, answer.find("OK /form"));
}

TEST_F(HttpServerTest, RequestsSentTogetherAreAnsweredInOrder) {
  // All three requests go out in one send. Only the last one asks for the close that ends ReadAll.
  std::string answer = Exchange(
      "GET /one HTTP/1.1\r\nHost: x\r\n\r\n"
      "POST /two HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"
      "GET /three HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  size_t one = answer.find("OK /one"), two = answer.find("OK /two"),
         three = answer.find("OK /three");
  ASSERT_NE(std::string::npos, three) << answer;
  // A missing answer gives npos, the largest value, so these comparisons also fail when "OK /one"
  // or "OK /two" is absent.
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
}

}  // namespace
}  // namespace kalvex
