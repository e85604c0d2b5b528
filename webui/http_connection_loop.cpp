/*
 * Serves HTTP connections with one loop thread and a pool of workers. Run waits in epoll on the
 * listener, an eventfd and every client, reads bytes, and frames them into requests. Whole
 * requests go to the workers through jobs_ under lock_; each answer comes back through done_ and a
 * signal on the eventfd, and the loop writes it. Admission keeps a total and a per-address limit,
 * closing the connections queued longest to make room. A periodic sweep closes connections past
 * their deadline and resumes a paused listener.
 */
#include "webui/http_connection_loop.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/base/errors.h"
#include "webui/http_engine.h"
#include "webui/http_limits.h"

namespace kalvex {

namespace {

constexpr int kAcceptBatch = 64;
constexpr auto kSweepInterval = std::chrono::milliseconds(100);
constexpr auto kListenPause = std::chrono::milliseconds(100);  // after running out of sockets
constexpr auto kClosingSeconds = std::chrono::seconds(2);

// Adding to the eventfd counter makes it readable and wakes epoll_wait. A failed write leaves the
// counter nonzero, so it is ignored.
void Signal(int eventFd) {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = write(eventFd, &one, sizeof one);
}

}  // namespace

THttpConnectionLoop::THttpConnectionLoop(int listenFd, bool keepAlive, Answerer answerer,
                                         http_limits::TConnectionLimits limits)
    : listenFd_(listenFd), keepAlive_(keepAlive), answerer_(std::move(answerer)), limits_(limits) {
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  epoll_event listen{EPOLLIN, {}}, wake{EPOLLIN, {}};
  listen.data.fd = listenFd_;
  wake.data.fd = wakeFd_;
  // Both descriptors are closed here because a throwing constructor never runs the destructor.
  if (epollFd_ < 0 || wakeFd_ < 0 || epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &listen) != 0 ||
      epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &wake) != 0) {
    if (epollFd_ >= 0) close(epollFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
    throw Exception(std::string("Could not wait for connections: ") + std::strerror(errno));
  }
  // Threads start last, once every descriptor they use exists.
  for (size_t i = 0; i < http_limits::kWorkerThreads; ++i)
    workers_.emplace_back([this] { WorkerLoop(); });
  loop_ = std::thread([this] { Run(); });
}

// stopping_ is set under lock_ so workers waiting on jobReady_ see it. The eventfd wakes the loop
// even from an unbounded wait, and the loop is joined before the descriptors it uses are closed.
THttpConnectionLoop::~THttpConnectionLoop() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    stopping_ = true;
  }
  jobReady_.notify_all();
  Signal(wakeFd_);
  loop_.join();
  for (std::thread& worker : workers_) worker.join();
  for (auto& [fd, connection] : connections_) close(fd);
  if (deferredFd_ >= 0) close(deferredFd_);
  close(epollFd_);
  close(wakeFd_);
}

void THttpConnectionLoop::Run() {
  epoll_event events[kEventsPerRound];
  Clock::time_point nextSweep = Clock::now() + kSweepInterval;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(lock_);
      if (stopping_) return;
    }
    // With no connection and the listener on there is nothing to sweep: sleep until woken.
    const int waitMs = deferredFd_ >= 0 ? 0 : connections_.empty() && listening_ ? -1 : 50;
    int n = epoll_wait(epollFd_, events, kEventsPerRound, waitMs);
    bool incoming = false;
    for (int i = 0; i < n; ++i) {
      const int fd = events[i].data.fd;
      if (fd == wakeFd_) {
        uint64_t count = 0;
        // One read resets the whole counter, however many signals came, and TakeAnswers then takes
        // every answer queued.
        [[maybe_unused]] ssize_t r = read(wakeFd_, &count, sizeof count);
        TakeAnswers();
      } else if (fd == listenFd_) {
        incoming = true;
      } else if (auto it = connections_.find(fd); it != connections_.end()) {
        TConnection& c = *it->second;
        if (c.phase == TPhase::Reading)
          Read(c);
        else if (c.phase == TPhase::Writing)
          Write(c);
        else if (c.phase == TPhase::Closing)
          Drain(c);
      }
    }
    // After the reads: what the connections accepted last time sent is in by now.
    if (incoming || deferredFd_ >= 0) Accept();
    // The sweep runs at most every kSweepInterval, whichever events woke the loop.
    if (Clock::now() >= nextSweep) {
      CloseExpired();
      nextSweep = Clock::now() + kSweepInterval;
    }
  }
}

// Accepts at most a batch per wake-up, so a flood of new connections cannot keep the
// loop from the connections it already has. A batch ends where making room would close
// a connection of the same batch: each connection gets one round of reads to send its
// request before it can be closed for room; the new one waits for the next batch.
void THttpConnectionLoop::Accept() {
  // Stamps connections admitted in this call, so MakeRoom will not close them before they have had
  // a round of reads.
  ++batch_;
  if (deferredFd_ >= 0) {
    const int fd = std::exchange(deferredFd_, -1);
    // The deferred connection gets one more try; if there is still no room it is closed, not
    // deferred again.
    if (MakeRoom(deferredAddress_) == TRoom::Made)
      Admit(fd, deferredAddress_);
    else
      close(fd);
  }
  for (int accepted = 0; accepted < kAcceptBatch; ++accepted) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    int fd =
        accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Interruptions and connections aborted before acceptance are skipped but use up a place in
      // the batch. EAGAIN means the backlog is empty; any other error pauses the listener.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) PauseListening();
      return;
    }
    const TRoom room = MakeRoom(peer.sin_addr.s_addr);
    if (room == TRoom::Made) {
      Admit(fd, peer.sin_addr.s_addr);
    } else if (room == TRoom::None) {
      close(fd);
    } else {
      // NextBatch ends this batch: the accepted socket is kept, and the rest stay in the listen
      // backlog.
      deferredFd_ = fd;
      deferredAddress_ = peer.sin_addr.s_addr;
      return;
    }
  }
}

void THttpConnectionLoop::Admit(int fd, uint32_t address) {
  int yes = 1;  // small answers must not wait for delayed acknowledgements
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  auto c = std::make_unique<TConnection>();
  c->fd = fd;
  c->address = address;
  c->batch = batch_;
  // The idle deadline holds until the first byte arrives; Read then sets kRequestSeconds.
  c->deadline = Clock::now() + std::chrono::seconds(http_limits::kIdleSeconds);
  ++addresses_[address].count;
  // Joining the waiting queue makes the new connection a candidate to close for room.
  Enqueue(*c, TQueue::Waiting);
  Watch(*c, EPOLLIN);
  connections_.emplace(fd, std::move(c));
}

// Room for one more connection from `address` within both limits, made by closing the
// connections that stand in the way: the longest closing ones (their answer is out),
// then the longest waiting ones.
THttpConnectionLoop::TRoom THttpConnectionLoop::MakeRoom(uint32_t address) {
  // Each pass closes one connection and checks again. When the address is full only its own
  // connections are candidates, otherwise all. Example: perAddress 2 with two open from this
  // address closes one of those, even if the total limit has room.
  for (;;) {
    auto known = addresses_.find(address);
    const bool addressFull = known != addresses_.end() && known->second.count >= limits_.perAddress;
    if (!addressFull && connections_.size() < limits_.total) return TRoom::Made;
    const TCandidates& candidates = addressFull ? known->second.candidates : candidates_;
    if (!candidates.closing.empty()) {
      Close(candidates.closing.begin()->second);
      continue;
    }
    const TRoom room = CloseLongestWaiting(candidates.waiting);
    if (room != TRoom::Made) return room;
  }
}

// Reads each candidate first: a request whose bytes arrived before the loop got to
// them is answered, not closed.
THttpConnectionLoop::TRoom THttpConnectionLoop::CloseLongestWaiting(const TQueueSet& waiting) {
  while (!waiting.empty()) {
    const int fd = waiting.begin()->second;
    TConnection& c = *connections_.at(fd);
    // The oldest candidate came in this very batch, so it has not had its round of reads yet.
    if (c.batch == batch_) return TRoom::NextBatch;
    // Read may frame a whole request and dequeue it for answering, close it because the peer left,
    // or leave it waiting.
    Read(c);
    auto still = connections_.find(fd);
    if (still == connections_.end()) return TRoom::Made;  // the client had gone
    if (still->second->queue == TQueue::Waiting) {
      Close(fd);
      return TRoom::Made;
    }
  }
  return TRoom::None;
}

// Keeps the time a connection joined its queue while it stays there.
void THttpConnectionLoop::Enqueue(TConnection& c, TQueue queue) {
  // Joining the same queue again keeps the original time, so order stays by how long a connection
  // has been a candidate.
  if (c.queue == queue) return;
  Dequeue(c);
  c.queue = queue;
  c.queuedSince = Clock::now();
  candidates_[queue].emplace(c.queuedSince, c.fd);
  addresses_[c.address].candidates[queue].emplace(c.queuedSince, c.fd);
}

void THttpConnectionLoop::Dequeue(TConnection& c) {
  if (c.queue == TQueue::None) return;
  // The set is keyed by queuedSince, so that time must not change while the connection is queued.
  candidates_[c.queue].erase({c.queuedSince, c.fd});
  addresses_[c.address].candidates[c.queue].erase({c.queuedSince, c.fd});
  c.queue = TQueue::None;
}

// Out of sockets (or memory): accepting again at once would spin on the same error.
void THttpConnectionLoop::PauseListening() {
  epoll_event none{0, {}};
  none.data.fd = listenFd_;
  // Modifying the listener to no events stops reports of new connections until CloseExpired
  // restores EPOLLIN after kListenPause.
  epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &none);
  listening_ = false;
  resumeListening_ = Clock::now() + kListenPause;
}

void THttpConnectionLoop::Read(TConnection& c) {
  // Buffered bytes stop at the largest head plus the largest body the limits allow.
  const size_t most = http_limits::kMaxHeadBytes + http_limits::kMaxBodyBytes;
  char chunk[16384];
  while (c.received.size() < most) {
    ssize_t n = recv(c.fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      if (c.received.empty())
        c.deadline = Clock::now() + std::chrono::seconds(http_limits::kRequestSeconds);
      c.received.append(chunk, static_cast<size_t>(n));
    } else if (n == 0) {
      c.peerClosed = true;
      break;
    } else if (errno != EINTR) {
      // Errors other than EAGAIN count as the peer having gone.
      if (errno != EAGAIN && errno != EWOULDBLOCK) c.peerClosed = true;
      break;
    }
  }
  Frame(c);
}

void THttpConnectionLoop::Frame(TConnection& c) {
  switch (c.framer.Feed(c.received)) {
    case THttpRequestFramer::TState::Incomplete:
      // An incomplete request from a peer that has closed can never complete, so the connection is
      // closed.
      if (c.peerClosed) Close(c.fd);
      return;
    case THttpRequestFramer::TState::Refused:
      // A refusal ends the connection, and its connection joins the closing queue so it is the
      // first closed for room.
      StartWriting(c, RefusalAnswer(c.framer.RefusalStatus()), true, true);
      return;
    case THttpRequestFramer::TState::Complete:
      break;
  }
  const size_t length = c.framer.RequestLength();
  TJob job{c.fd, c.received.substr(0, length),
           !keepAlive_ || c.peerClosed || c.served + 1 >= http_limits::kKeepAliveRequests};
  // Bytes behind this request stay in received for the Frame call after the answer is written.
  c.received.erase(0, length);
  c.framer.Reset();
  // While a worker answers, the connection is in no queue and out of epoll, so it is never closed
  // for room or woken by its own readiness.
  Dequeue(c);
  c.phase = TPhase::Answering;
  Watch(c, 0);
  {
    std::lock_guard<std::mutex> lock(lock_);
    jobs_.push_back(std::move(job));
  }
  jobReady_.notify_one();
}

void THttpConnectionLoop::StartWriting(TConnection& c, std::string answer, bool closeAfter,
                                       bool refused) {
  if (refused)
    Enqueue(c, TQueue::Closing);
  else
    Dequeue(c);
  c.phase = TPhase::Writing;
  c.answer = std::move(answer);
  c.written = 0;
  c.closeAfter = closeAfter || c.peerClosed;
  c.deadline = Clock::now() + std::chrono::seconds(http_limits::kWriteSeconds);
  // Sends at once; EPOLLOUT is watched only after the socket buffer fills.
  Write(c);
}

void THttpConnectionLoop::Write(TConnection& c) {
  while (c.written < c.answer.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
    ssize_t n = send(c.fd, c.answer.data() + c.written, c.answer.size() - c.written, MSG_NOSIGNAL);
    if (n > 0) {
      c.written += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      Watch(c, EPOLLOUT);
      return;
    } else if (n == 0 || errno != EINTR) {
      Close(c.fd);
      return;
    }
  }
  // Swapping with an empty string frees the answer's memory, not just its length.
  std::string().swap(c.answer);
  if (c.closeAfter) {
    // Only the sending side is shut; Drain then reads until the client closes or kClosingSeconds
    // pass.
    shutdown(c.fd, SHUT_WR);
    c.phase = TPhase::Closing;
    Enqueue(c, TQueue::Closing);
    c.deadline = Clock::now() + kClosingSeconds;
    Watch(c, EPOLLIN);
    Drain(c);
    return;
  }
  // served counts answered requests for the kKeepAliveRequests limit in Frame.
  ++c.served;
  c.phase = TPhase::Reading;
  Enqueue(c, TQueue::Waiting);
  c.deadline =
      Clock::now() + std::chrono::seconds(c.received.empty() ? http_limits::kIdleSeconds
                                                             : http_limits::kRequestSeconds);
  Watch(c, EPOLLIN);
  Frame(c);  // a request sent behind the last one may be whole already
}

void THttpConnectionLoop::Drain(TConnection& c) {
  char chunk[16384];
  for (;;) {
    ssize_t n = recv(c.fd, chunk, sizeof chunk, 0);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // End of stream or a real error closes the connection; EAGAIN leaves it lingering for the next
    // event.
    Close(c.fd);
    return;
  }
}

void THttpConnectionLoop::TakeAnswers() {
  std::vector<TDone> done;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Swapping under lock_ keeps workers blocked only for the swap, not for the writes.
    done.swap(done_);
  }
  for (TDone& d : done) {
    auto it = connections_.find(d.fd);
    if (it != connections_.end()) StartWriting(*it->second, std::move(d.answer), d.closeAfter);
  }
}

void THttpConnectionLoop::CloseExpired() {
  const Clock::time_point now = Clock::now();
  std::vector<int> expired;
  for (const auto& [fd, c] : connections_) {
    // Connections being answered have no deadline check, since a worker is still using their
    // descriptor.
    if (c->phase != TPhase::Answering && now >= c->deadline) expired.push_back(fd);
  }
  for (int fd : expired) Close(fd);
  if (!listening_ && now >= resumeListening_) {
    epoll_event in{EPOLLIN, {}};
    in.data.fd = listenFd_;
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &in);
    listening_ = true;
  }
}

void THttpConnectionLoop::Close(int fd) {
  auto found = connections_.find(fd);
  if (found == connections_.end()) return;
  TConnection& c = *found->second;
  Dequeue(c);
  auto address = addresses_.find(c.address);
  // The entry goes when its count reaches zero, so addresses_ holds only addresses with open
  // connections.
  if (--address->second.count == 0) addresses_.erase(address);
  epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
  close(fd);
  connections_.erase(found);
}

void THttpConnectionLoop::Watch(TConnection& c, uint32_t events) {
  if (events == c.watching) return;
  epoll_event e{events, {}};
  e.data.fd = c.fd;
  // 0 removes the registration, a first registration adds, and a change modifies. Example: a
  // connection back from answering (0) that hits EAGAIN while writing is added with EPOLLOUT.
  int op = events == 0 ? EPOLL_CTL_DEL : c.watching == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD;
  epoll_ctl(epollFd_, op, c.fd, &e);
  c.watching = events;
}

void THttpConnectionLoop::WorkerLoop() {
  for (;;) {
    TJob job;
    {
      std::unique_lock<std::mutex> lock(lock_);
      jobReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // On stop, queued jobs are dropped unanswered.
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // True until the answerer decides otherwise, so an answerer that leaves it alone ends the
    // connection.
    bool closeAfter = true;
    std::string answer;
    try {
      answer = answerer_(job.request, job.fd, job.last, closeAfter);
    } catch (...) {
      // Any exception from the answerer becomes a 500 refusal that ends the connection.
      answer = RefusalAnswer(500);
      closeAfter = true;
    }
    {
      std::lock_guard<std::mutex> lock(lock_);
      // After stop the answer is dropped; the destructor closes the socket.
      if (stopping_) return;
      done_.push_back({job.fd, std::move(answer), closeAfter});
    }
    Signal(wakeFd_);
  }
}

}  // namespace kalvex
