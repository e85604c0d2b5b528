// The Remote Monitor's connection limits against one client that takes every
// connection it can: its own oldest waiting or closing connections make room, never
// the requests of others, and never a request being answered.

#include <httplib.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/webui/closing_flood.h"
#include "tests/webui/loop_pause.h"
#include "tests/webui/raw_http_client.h"
#include "webui/http_connection_loop.h"
#include "webui/http_server.h"

namespace kalvex {
namespace {

using Clients = std::vector<std::unique_ptr<RawClient>>;

class LimitedServer {
 public:
  explicit LimitedServer(http_limits::TConnectionLimits limits, THttpServer::Handler handler = Echo)
      : server_(std::move(handler)) {
    server_.SetDefaultPort(0);
    server_.SetConnectionLimits(limits);
    server_.SetActive(true);
  }
  int Port() const { return server_.ListeningPort(); }
  httplib::Result Get(const std::string& path) {
    httplib::Client client("127.0.0.1", Port());
    client.set_read_timeout(60, 0);
    return client.Get(path.c_str());
  }
  Clients Idle(int count, const char* from) {
    Clients clients;
    for (int i = 0; i < count; ++i) clients.push_back(std::make_unique<RawClient>(Port(), from));
    return clients;
  }

 private:
  static void Echo(const httplib::Request& rq, httplib::Response& rs) {
    rs.set_content("OK " + rq.path, "text/plain");
  }
  THttpServer server_;
};

// True once the server closed the connection (within the client's read limit).
bool ClosedByServer(RawClient& client) { return client.ReadAll().empty(); }

size_t OpenCount(Clients& clients, size_t from, size_t to) {
  size_t open = 0;
  for (size_t i = from; i < to; ++i) open += clients[i]->StillOpen() ? 1 : 0;
  return open;
}

TEST(HttpConnectionLimits, TheLongestWaitingConnectionsMakeRoom) {
  struct Case {
    const char* name;
    http_limits::TConnectionLimits limits;
    int held;     // idle connections from 127.0.0.2, oldest first
    int evicted;  // how many of the oldest make room for a page request from 127.0.0.1
    const char* pageFrom;
  };
  const Case cases[] = {
      {"per address, the flooding address", {4096, 8}, 12, 5, "127.0.0.2"},
      {"in all, another address", {8, 64}, 8, 1, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LimitedServer server(c.limits);
    Clients held = server.Idle(c.held, "127.0.0.2");
    RawClient page(server.Port(), c.pageFrom);
    ASSERT_TRUE(page.Send("GET /page HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_NE(std::string::npos, page.ReadAll().find("OK /page"));
    for (int i = 0; i < c.evicted; ++i) EXPECT_TRUE(ClosedByServer(*held[i])) << i;
    EXPECT_EQ(static_cast<size_t>(c.held - c.evicted), OpenCount(held, c.evicted, c.held));
  }
}

TEST(HttpConnectionLimits, OtherAddressesKeepTheirConnections) {
  LimitedServer server({4096, 8});
  Clients mine = server.Idle(6, "127.0.0.3");
  Clients flood = server.Idle(40, "127.0.0.2");
  for (int i = 0; i < 32; ++i) EXPECT_TRUE(ClosedByServer(*flood[i])) << i;
  EXPECT_EQ(8u, OpenCount(flood, 32, 40));
  EXPECT_EQ(6u, OpenCount(mine, 0, 6));
}

// A handler that holds every request until released.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int entered = 0;
  bool open = false;
};

TEST(HttpConnectionLimits, RequestsBeingAnsweredAreNeverClosedForRoom) {
  auto gate = std::make_shared<Gate>();
  LimitedServer server({2, 2}, [gate](const httplib::Request& rq, httplib::Response& rs) {
    std::unique_lock lock(gate->mutex);
    ++gate->entered;
    gate->changed.notify_all();
    gate->changed.wait(lock, [&] { return gate->open; });
    rs.set_content("OK " + rq.path, "text/plain");
  });
  Clients busy = server.Idle(2, "127.0.0.1");
  for (auto& client : busy) client->Send("GET /busy HTTP/1.1\r\nConnection: close\r\n\r\n");
  {
    std::unique_lock lock(gate->mutex);
    gate->changed.wait(lock, [&] { return gate->entered == 2; });
  }
  RawClient late(server.Port());
  EXPECT_TRUE(ClosedByServer(late));
  {
    std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->changed.notify_all();
  for (auto& client : busy) EXPECT_NE(std::string::npos, client->ReadAll().find("OK /busy"));
}

// Keeps `count` connections open from `from`, each with a request head begun and never
// finished, and reopens at once what the server closes; for 60 s at most.
class ReopenFlood {
 public:
  ReopenFlood(int port, int count, const char* from) : port_(port), from_(from) {
    for (int i = 0; i < count; ++i) clients_.push_back(Open());
    thread_ = std::thread([this] { Run(); });
  }
  ~ReopenFlood() {
    stop_ = true;
    thread_.join();
  }
  int reopened() const { return reopened_; }

 private:
  std::unique_ptr<RawClient> Open() {
    auto client = std::make_unique<RawClient>(port_, from_);
    client->Send("GET / HTTP/1.1\r\nHost: x\r\n");
    return client;
  }
  void Run() {
    std::vector<pollfd> fds(clients_.size());
    for (int round = 0; round < 6000 && !stop_; ++round) {
      for (size_t i = 0; i < clients_.size(); ++i) fds[i] = {clients_[i]->fd(), POLLIN, 0};
      if (poll(fds.data(), fds.size(), 10) <= 0) continue;
      for (size_t i = 0; i < clients_.size(); ++i) {
        if (fds[i].revents == 0 || clients_[i]->StillOpen()) continue;
        clients_[i] = Open();
        ++reopened_;
      }
    }
  }

  const int port_;
  const char* const from_;
  Clients clients_;
  std::atomic<bool> stop_{false};
  std::atomic<int> reopened_{0};
  std::thread thread_;
};

// A new connection has one round of the loop to send its request before it can make
// room. A client that shares its address with the flood and is not scheduled again in
// that time finds its connection closed before its request went out (httplib's write
// error), and opens another, as the README says; nothing else may fail.
TEST(HttpConnectionLimits, PagesAreAnsweredThroughAReopenFloodFromTheSameAddress) {
  LimitedServer server({64, 16});
  ReopenFlood local(server.Port(), 200, "127.0.0.1");
  ReopenFlood remote(server.Port(), 200, "127.0.0.2");
  for (int i = 0; i < 20; ++i) {
    const std::string page = "/page" + std::to_string(i);
    httplib::Result r = server.Get(page);
    for (int again = 0; again < 2 && !r && r.error() == httplib::Error::Write; ++again)
      r = server.Get(page);
    ASSERT_TRUE(r) << i << ": " << httplib::to_string(r.error());
    EXPECT_EQ("OK " + page, r->body);
  }
  EXPECT_GT(local.reopened(), 0);
}

// Every place is held by a connection whose refusal the client read while it keeps its
// end open; pages are answered all the same, in place of the longest closing ones.
TEST(HttpConnectionLimits, PagesAreAnsweredThroughAFloodOfClosingConnections) {
  struct Case {
    const char* name;
    http_limits::TConnectionLimits limits;
    int addresses;  // of the flood, 127.0.1.1 on, each with `each` connections
    int each;
    const char* pageFrom;
  };
  const Case cases[] = {
      {"in all, from many addresses", {64, 16}, 8, 8, "127.0.0.1"},
      {"per address, the page's own address", {4096, 8}, 1, 8, "127.0.1.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LimitedServer server(c.limits);
    test::ClosingFlood flood(server.Port(), c.addresses, c.each);
    ASSERT_TRUE(flood.Fill());
    std::atomic<bool> done{false};
    long reopened = 0;
    std::thread holder([&] { reopened = flood.Hold([&] { return done.load(); }, 60); });
    for (int i = 0; i < 10; ++i) {
      RawClient page(server.Port(), c.pageFrom);
      page.Send("GET /page" + std::to_string(i) + " HTTP/1.1\r\nConnection: close\r\n\r\n");
      EXPECT_NE(std::string::npos, page.ReadAll().find("OK /page" + std::to_string(i))) << i;
      // The flood opens again what made room before the next page.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    done = true;
    holder.join();
    EXPECT_GT(reopened, 0);
  }
}

// A request that has arrived is read before its connection is closed for room, also
// when the loop has not yet been told of it: the loop is held while the oldest waiting
// connection sends its request after a new connection and after a line from each other
// connection, so that its next round reports the others and the new connection only.
TEST(HttpConnectionLimits, ARequestThatArrivedIsReadBeforeItsConnectionMakesRoom) {
  constexpr int kOthers = THttpConnectionLoop::kEventsPerRound - 1;
  std::unique_ptr<LimitedServer> server;
  test::LoopPause pause([&] {
    server = std::make_unique<LimitedServer>(http_limits::TConnectionLimits{kOthers + 1, 4096});
  });
  ASSERT_TRUE(pause.Found());
  RawClient oldest(server->Port(), "127.0.0.2");
  oldest.Send("GET /first HTTP/1.1\r\n\r\n");
  ASSERT_NE(std::string::npos, oldest.ReadUntil("OK /first").find("OK /first"));
  Clients others = server->Idle(kOthers, "127.0.0.3");
  for (auto& other : others) {
    other->Send("GET /other HTTP/1.1\r\n\r\n");
    ASSERT_NE(std::string::npos, other->ReadUntil("OK /other").find("OK /other"));
  }

  // Each step is acknowledged, so in the server's kernel, before the next is sent.
  pause.Pause();
  for (auto& other : others) other->Send("GET / HTTP/1.1\r\n");
  for (auto& other : others) ASSERT_TRUE(other->Acknowledged());
  RawClient late(server->Port(), "127.0.0.4");
  late.Send("GET /late HTTP/1.1\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(late.Acknowledged());
  oldest.Send("GET /second HTTP/1.1\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(oldest.Acknowledged());
  pause.Resume();

  EXPECT_NE(std::string::npos, oldest.ReadAll().find("OK /second"));
  EXPECT_NE(std::string::npos, late.ReadAll().find("OK /late"));
  EXPECT_TRUE(ClosedByServer(*others[0]));  // the longest waiting of the others made room
}

// A new connection is not closed for room before a round of reads: the one that needs
// its place waits a round, in which room may come free otherwise. The loop is held
// while two connections arrive from an address with one place left and then the
// client of its other connection, whose answer the server cannot finish writing,
// goes away; its next round reports a line from each other connection and the two
// new ones, and only the round after it that the client has gone.
TEST(HttpConnectionLimits, ANewConnectionHasARoundOfReadsBeforeItMakesRoom) {
  constexpr int kOthers = THttpConnectionLoop::kEventsPerRound - 1;
  std::unique_ptr<LimitedServer> server;
  test::LoopPause pause([&] {
    server = std::make_unique<LimitedServer>(
        http_limits::TConnectionLimits{4096, 2}, [](const httplib::Request& rq, httplib::Response& rs) {
          rs.set_content(rq.path == "/big" ? std::string(16 << 20, 'x') : "OK " + rq.path,
                         "text/plain");
        });
  });
  ASSERT_TRUE(pause.Found());
  // Holds one of 127.0.0.2's two places: the server writes until both ends' buffers are
  // full and then waits (as long as the client neither reads nor goes away).
  auto writing = std::make_unique<RawClient>(server->Port(), "127.0.0.2", 4096);
  writing->Send("GET /big HTTP/1.1\r\n\r\n");
  int queued = 0, before = -1;
  for (int i = 0; i < 100 && (queued == 0 || queued != before); ++i) {
    before = queued;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ioctl(writing->fd(), FIONREAD, &queued);
  }
  ASSERT_GT(queued, 0);
  Clients others;
  for (int i = 1; i <= kOthers; ++i) {
    const std::string from = "127.0.2." + std::to_string(i);
    others.push_back(std::make_unique<RawClient>(server->Port(), from.c_str()));
    others.back()->Send("GET /other HTTP/1.1\r\n\r\n");
    ASSERT_NE(std::string::npos, others.back()->ReadUntil("OK /other").find("OK /other"));
  }

  // Each step is in the server's kernel before the next is taken.
  pause.Pause();
  for (auto& other : others) other->Send("GET / HTTP/1.1\r\n");
  for (auto& other : others) ASSERT_TRUE(other->Acknowledged());
  RawClient first(server->Port(), "127.0.0.2");
  RawClient second(server->Port(), "127.0.0.2");
  second.Send("GET /second HTTP/1.1\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(second.Acknowledged());
  writing.reset();  // unread bytes: the server's side is reset
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  pause.Resume();

  EXPECT_NE(std::string::npos, second.ReadAll().find("OK /second"));
  // The first connection sends its request only now, after both rounds.
  first.Send("GET /first HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_NE(std::string::npos, first.ReadAll().find("OK /first"));
}

}  // namespace
}  // namespace kalvex
