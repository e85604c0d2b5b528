#pragma once
// The Remote Monitor's connections: one thread waits on every client socket at once
// (epoll), reads requests within the limits of http_limits.h and writes the answers;
// a pool of worker threads only turns whole requests into answers. So an idle or slow
// client costs a socket and its buffers, never a worker, and stopping never waits for
// a client.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "webui/http_limits.h"
#include "webui/http_request_framer.h"

namespace kalvex {

class THttpConnectionLoop {
 public:
  // Turns one whole request received on the socket fd into the answer's bytes; sets
  // closeAfter when the connection ends after it. Runs on the worker threads.
  using Answerer =
      std::function<std::string(const std::string& request, int fd, bool last, bool& closeAfter)>;

  // Starts serving the listening socket (non-blocking, IPv4, owned by the caller, which
  // closes it after the loop is gone). keepAlive false: one request per connection.
  THttpConnectionLoop(int listenFd, bool keepAlive, Answerer answerer,
                      http_limits::TConnectionLimits limits = {});
  // Closes every connection; waits only for answers being made by workers.
  ~THttpConnectionLoop();
  // Readiness events the loop takes from the kernel in one round.
  static constexpr int kEventsPerRound = 256;
  THttpConnectionLoop(const THttpConnectionLoop&) = delete;
  THttpConnectionLoop& operator=(const THttpConnectionLoop&) = delete;

 private:
  using Clock = std::chrono::steady_clock;
  // Reading a request, a worker answering it, writing the answer, or (after an answer
  // that ends the connection) reading and dropping what the client still sends until
  // it closes, so that the answer is not lost to a reset.
  enum class TPhase { Reading, Answering, Writing, Closing };
  // Whether a connection may be closed to make room, and in which turn: one whose answer
  // ended it (a refusal being written, or lingering for the client's close) before one
  // waiting for a whole request.
  enum class TQueue { None, Closing, Waiting };
  struct TConnection {
    int fd = -1;
    TPhase phase = TPhase::Reading;
    std::string received;
    THttpRequestFramer framer;
    std::string answer;
    size_t written = 0;
    bool closeAfter = false;
    bool peerClosed = false;
    uint32_t watching = 0;  // the epoll events registered; 0: not registered
    size_t served = 0;
    Clock::time_point deadline;
    uint32_t address = 0;  // the client's IPv4 address, network order
    uint64_t batch = 0;    // the batch of Accept that took it
    TQueue queue = TQueue::None;
    Clock::time_point queuedSince;
  };
  // Connections that may make room, the longest queued first.
  using TQueueSet = std::set<std::pair<Clock::time_point, int>>;
  struct TCandidates {
    TQueueSet closing;
    TQueueSet waiting;
    TQueueSet& operator[](TQueue queue) { return queue == TQueue::Closing ? closing : waiting; }
  };
  struct TAddress {
    size_t count = 0;
    TCandidates candidates;
  };
  struct TJob {
    int fd;
    std::string request;
    bool last;
  };
  struct TDone {
    int fd;
    std::string answer;
    bool closeAfter;
  };

  void Run();
  // Made: room for the new connection. NextBatch: it waits for the next batch, which
  // follows the next round of reads. None: every connection in the way is being
  // answered, so the new one is closed.
  enum class TRoom { Made, NextBatch, None };
  void Accept();
  void Admit(int fd, uint32_t address);
  TRoom MakeRoom(uint32_t address);
  TRoom CloseLongestWaiting(const TQueueSet& waiting);
  void Enqueue(TConnection& c, TQueue queue);
  void Dequeue(TConnection& c);
  void Read(TConnection& c);
  void Drain(TConnection& c);
  void PauseListening();
  void Frame(TConnection& c);
  void Write(TConnection& c);
  // refused: the answer refuses the request and ends the connection.
  void StartWriting(TConnection& c, std::string answer, bool closeAfter, bool refused = false);
  void TakeAnswers();
  void CloseExpired();
  void Close(int fd);
  void Watch(TConnection& c, uint32_t events);
  void WorkerLoop();

  const int listenFd_;
  const bool keepAlive_;
  Answerer answerer_;
  const http_limits::TConnectionLimits limits_;
  int epollFd_ = -1;
  int wakeFd_ = -1;  // eventfd: stop, or answers are ready
  bool listening_ = true;
  Clock::time_point resumeListening_;
  // The loop thread's own.
  std::unordered_map<int, std::unique_ptr<TConnection>> connections_;
  std::unordered_map<uint32_t, TAddress> addresses_;
  TCandidates candidates_;
  uint64_t batch_ = 0;
  int deferredFd_ = -1;  // accepted, waiting for the next batch
  uint32_t deferredAddress_ = 0;

  std::mutex lock_;  // guards everything below
  std::condition_variable jobReady_;
  std::deque<TJob> jobs_;
  std::vector<TDone> done_;
  bool stopping_ = false;

  std::vector<std::thread> workers_;
  std::thread loop_;
};

}  // namespace kalvex
