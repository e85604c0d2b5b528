#include "platform/com/com_listener.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/base/debug_output.h"
#include "platform/base/descriptor_limit.h"
#include "platform/com/com_call_workers.h"
#include "platform/com/com_connection.h"
#include "platform/com/com_connection_budget.h"
#include "platform/com/com_frame_assembler.h"
#include "platform/com/com_socket.h"
#include "platform/com/service_listen_fds.h"

namespace kalvex::comwire {

namespace {

using Clock = std::chrono::steady_clock;

// The loop's own epoll keys; connections have the keys from kFirstConnection on.
constexpr uint64_t kListenKey = 0;
constexpr uint64_t kWakeKey = 1;
constexpr uint64_t kFirstConnection = 2;
constexpr int kMaxEvents = 64;
// What one connection may send in one round of the loop: a client sending a large
// frame fast takes turns with the others instead of holding the loop.
constexpr size_t kRoundBytes = 64 * 1024;
constexpr auto kSweepInterval = std::chrono::milliseconds(100);

// HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS): another server holds the socket.
constexpr HRESULT kAlreadyServed = static_cast<HRESULT>(0x800700B7);

HRESULT FromErrno(const std::string& what, int error) {
  OutputDebugString("COM: " + what + ": " + strerror(error));
  return error == EACCES || error == EPERM ? E_ACCESSDENIED : E_FAIL;
}

// Creates the socket's folder (world-readable, so every user can reach the socket).
bool MakeFolder(const std::string& socketPath) {
  std::filesystem::path folder = std::filesystem::path(socketPath).parent_path();
  if (folder.empty()) return true;
  std::error_code error;
  if (std::filesystem::create_directories(folder, error)) chmod(folder.c_str(), 0755);
  errno = error.value();
  return !error;
}

// A reply the client does not take within this time ends its connection, so a
// stalled client cannot hold up Stop.
constexpr timeval kSendLimit{10, 0};

// The listening socket systemd handed over for `path` (socket activation), or -1.
int InheritedListener(const std::string& path) {
  int count = SdListenFds(false);
  for (int fd = kSdListenFdsStart; fd < kSdListenFdsStart + count; ++fd) {
    sockaddr_un address{};
    socklen_t size = sizeof address;
    int listening = 0;
    socklen_t flagSize = sizeof listening;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        address.sun_family != AF_UNIX || size <= offsetof(sockaddr_un, sun_path) ||
        getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flagSize) != 0 || !listening) {
      continue;
    }
    size_t length = strnlen(address.sun_path, size - offsetof(sockaddr_un, sun_path));
    if (path == std::string_view(address.sun_path, length)) return fd;
  }
  return -1;
}

// Unknown credentials are nobody's, never root's.
ComCaller PeerOf(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  ComCaller caller{0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), false};
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) {
    caller.pid = peer.pid;
    caller.uid = peer.uid;
    caller.gid = peer.gid;
  }
  return caller;
}

}  // namespace

// What the loop and the call workers share; it outlives the listener.
struct ComListener::Shared {
  explicit Shared(ComConnectionLimits limits) : budget(std::move(limits)) {}
  CLSID clsid;
  ComClassFactory factory;
  ConnectionBudget budget;
  std::shared_ptr<CallWorkers> workers = std::make_shared<CallWorkers>();
  int epollFd = -1;
  std::mutex mutex;  // guards what follows
  std::condition_variable idle;
  std::unordered_map<uint64_t, std::shared_ptr<Connection>> connections;
  uint64_t nextKey = kFirstConnection;
  bool stopping = false;
};

// One client's connection. While `busy` a call worker owns it, otherwise the loop.
struct ComListener::Connection {
  Connection(uint64_t key, int fd, const ComCaller& caller, bool privileged,
             ConnectionBudget::Seat seat, const Shared& shared)
      : key(key),
        fd(fd),
        caller(caller),
        privileged(privileged),
        seat(seat),
        served(shared.clsid, shared.factory, caller) {}
  const uint64_t key;
  const int fd;
  const ComCaller caller;
  const bool privileged;  // asked once: its bytes count against its user's share only
  const ConnectionBudget::Seat seat;
  ServedConnection served;
  FrameAssembler frame;
  size_t charged = 0;  // bytes taken from the budget for `frame`
  Clock::time_point frameBegan;
  bool paused = false;  // no room for its bytes: not watched until the sweep tries again
  bool busy = false;    // guarded by Shared::mutex
};

namespace {

constexpr char kTooBusyText[] = "The RPC server is too busy to complete this operation.";

using Connection = ComListener::Connection;
using Shared = ComListener::Shared;

// Asks for the connection's next bytes once (the loop must not see it while a worker has it).
bool Arm(const Shared& shared, const Connection& c, int op) {
  epoll_event e{EPOLLIN | EPOLLRDHUP | EPOLLONESHOT, {}};
  e.data.u64 = c.key;
  return epoll_ctl(shared.epollFd, op, c.fd, &e) == 0;
}

// Ends the connection: frees its seat and bytes and releases its object; `error`
// (when any) goes to the debug output.
void End(Shared& shared, Connection& c, const std::string& error) {
  if (!error.empty()) c.served.Drop(error);
  shared.budget.GiveBytes(c.caller, c.privileged, c.charged);
  c.charged = 0;
  shared.budget.Give(c.caller, c.seat);
  c.served.Release();
  std::lock_guard lock(shared.mutex);
  shared.connections.erase(c.key);
  close(c.fd);  // under the lock, so Stop never acts on a reused descriptor
  shared.idle.notify_all();
}

// Runs on a call worker: the whole frame's call, its reply, then back to the loop.
void RunFrame(Shared& shared, Connection& c) {
  const FrameHeader header = c.frame.Header();
  std::string reply;
  bool more = c.served.Serve(header, c.frame.TakePayload(), reply);
  shared.budget.GiveBytes(c.caller, c.privileged, c.charged);
  c.charged = 0;
  if (!reply.empty() && !SendAll(c.fd, reply)) more = false;
  {
    // Busy until it is back with the loop: a connection that ends stays the worker's,
    // so neither Stop nor the sweep ends it a second time.
    std::lock_guard lock(shared.mutex);
    if (more && !shared.stopping && Arm(shared, c, EPOLL_CTL_MOD)) {
      c.busy = false;
      return;
    }
  }
  End(shared, c, "");
}

void Dispatch(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Connection>& c) {
  {
    std::lock_guard lock(shared->mutex);
    c->busy = true;
  }
  shared->workers->Run([shared, c] { RunFrame(*shared, *c); });
}

// Why a connection whose read gave `n` (0: the client closed, -1: failed) ends; empty
// for a client that closed between frames.
std::string EndOfInput(ssize_t n, bool begun) {
  if (n < 0) return std::string("Receive failed: ") + strerror(errno);
  return begun ? "Truncated frame" : "";
}

// What the socket holds of the connection's next frame, without waiting and at most a
// round's bytes; a whole frame goes to a worker.
void ReadFrameBytes(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Connection>& c) {
  char chunk[16384];
  for (size_t round = 0; round < kRoundBytes;) {
    const size_t want = std::min(sizeof chunk, c->frame.Missing());
    if (!shared->budget.TakeBytes(c->caller, c->privileged, want)) {
      // A client that closed its end frees its seat and bytes now, not at its deadline.
      pollfd gone{c->fd, 0, 0};
      if (poll(&gone, 1, 0) == 1 && (gone.revents & POLLHUP) != 0) return End(*shared, *c, "");
      c->paused = true;  // unread until the sweep finds room; the frame's deadline runs on
      return;
    }
    const ssize_t n = recv(c->fd, chunk, want, MSG_DONTWAIT);
    const size_t got = n > 0 ? static_cast<size_t>(n) : 0;
    shared->budget.GiveBytes(c->caller, c->privileged, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) return End(*shared, *c, EndOfInput(n, c->frame.Begun()));
    if (!c->frame.Begun()) c->frameBegan = Clock::now();
    c->charged += got;
    round += got;
    const auto state = c->frame.Append(std::string_view(chunk, got));
    if (state == FrameAssembler::State::kBad) return End(*shared, *c, c->frame.Error());
    if (state == FrameAssembler::State::kWhole) return Dispatch(shared, c);
  }
  if (!Arm(*shared, *c, EPOLL_CTL_MOD)) End(*shared, *c, "Cannot wait for the socket");
}

}  // namespace

ComListener::ComListener(const CLSID& clsid, ComClassFactory factory, ComConnectionLimits limits)
    : shared_(std::make_shared<Shared>(std::move(limits))) {
  shared_->clsid = clsid;
  shared_->factory = std::move(factory);
}

ComListener::~ComListener() { Stop(); }

HRESULT ComListener::Start(const std::string& socketPath) {
  if (!MakeFolder(socketPath)) return FromErrno("cannot create the folder of " + socketPath, errno);
  lock_fd_ = open((socketPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock_fd_ < 0) return FromErrno("cannot open the lock of " + socketPath, errno);
  if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    OutputDebugString("COM: a running server already listens on " + socketPath);
    Stop();
    return kAlreadyServed;
  }
  HRESULT hr = Listen(socketPath);
  if (SUCCEEDED(hr)) hr = Watch();
  if (FAILED(hr)) {
    Stop();
    return hr;
  }
  shared_->budget.FitInto(RaiseDescriptorLimit());
  loop_ = std::thread([this] { ServeLoop(); });
  return S_OK;
}

// The loop's epoll set: the listening socket (which must not block the loop) and the
// wake-up pipe.
HRESULT ComListener::Watch() {
  if (pipe2(wake_, O_CLOEXEC) != 0) return FromErrno("cannot create the wake-up pipe", errno);
  shared_->epollFd = epoll_create1(EPOLL_CLOEXEC);
  if (shared_->epollFd < 0) return FromErrno("cannot create an epoll set", errno);
  fcntl(listen_fd_, F_SETFL, fcntl(listen_fd_, F_GETFL) | O_NONBLOCK);
  epoll_event listen{EPOLLIN, {}}, wake{EPOLLIN, {}};
  listen.data.u64 = kListenKey;
  wake.data.u64 = kWakeKey;
  if (epoll_ctl(shared_->epollFd, EPOLL_CTL_ADD, listen_fd_, &listen) != 0 ||
      epoll_ctl(shared_->epollFd, EPOLL_CTL_ADD, wake_[0], &wake) != 0) {
    return FromErrno("cannot wait for connections", errno);
  }
  return S_OK;
}

HRESULT ComListener::Listen(const std::string& socketPath) {
  listen_fd_ = InheritedListener(socketPath);
  inherited_ = listen_fd_ >= 0;
  if (inherited_) return S_OK;
  unlink(socketPath.c_str());  // the socket file of a server that is gone
  listen_fd_ = ListenUnix(socketPath);
  if (listen_fd_ < 0) return FromErrno("cannot listen on " + socketPath, errno);
  path_ = socketPath;
  chmod(socketPath.c_str(), 0666);
  return S_OK;
}

void ComListener::Stop() {
  if (loop_.joinable()) {
    char byte = 0;
    while (write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    loop_.join();
  }
  if (inherited_) listen_fd_ = -1;
  for (int* fd : {&listen_fd_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  if (!path_.empty()) unlink(path_.c_str());  // still ours: the lock is held until here
  path_.clear();
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
  std::vector<std::shared_ptr<Connection>> waiting;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopping = true;
    for (auto& [key, c] : shared_->connections) {
      if (!c->busy) waiting.push_back(c);
    }
  }
  // Connections waiting for bytes end now; a call in flight still sends its reply.
  for (auto& c : waiting) End(*shared_, *c, "");
  std::unique_lock lock(shared_->mutex);
  shared_->idle.wait(lock, [this] { return shared_->connections.empty(); });
  if (shared_->epollFd >= 0) close(shared_->epollFd);
  shared_->epollFd = -1;
  shared_->workers->Close();
}

void ComListener::ServeLoop() {
  epoll_event events[kMaxEvents];
  Clock::time_point nextSweep = Clock::now() + kSweepInterval;
  for (;;) {
    const int n =
        epoll_wait(shared_->epollFd, events, kMaxEvents, static_cast<int>(kSweepInterval.count()));
    for (int i = 0; i < n; ++i) {
      const uint64_t key = events[i].data.u64;
      if (key == kWakeKey) return;
      if (key == kListenKey)
        AcceptSome();
      else
        Receive(key);
    }
    if (Clock::now() >= nextSweep) {
      Sweep();
      if (listenPaused_) PauseListening(false);
      nextSweep = Clock::now() + kSweepInterval;
    }
  }
}

// A batch at a time, so a flood of new connections cannot starve those already in.
void ComListener::AcceptSome() {
  for (int i = 0; i < kMaxEvents; ++i) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      Admit(fd);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return;
    } else if (errno != EINTR && errno != ECONNABORTED) {
      // Out of descriptors or memory: pause rather than spin.
      PauseListening(true);
      return;
    }
  }
}

void ComListener::PauseListening(bool paused) {
  epoll_event e{paused ? 0u : static_cast<uint32_t>(EPOLLIN), {}};
  e.data.u64 = kListenKey;
  epoll_ctl(shared_->epollFd, EPOLL_CTL_MOD, listen_fd_, &e);
  listenPaused_ = paused;
}

void ComListener::Receive(uint64_t key) {
  std::shared_ptr<Connection> c;
  {
    std::lock_guard lock(shared_->mutex);
    auto found = shared_->connections.find(key);
    if (found == shared_->connections.end() || found->second->busy) return;
    c = found->second;
  }
  ReadFrameBytes(shared_, c);
}

// Ends the connections whose frame is not whole within the deadline of its first byte,
// and lets those that found no room for their bytes try again.
void ComListener::Sweep() {
  const Clock::time_point late = Clock::now() - shared_->budget.FrameDeadline();
  std::vector<std::shared_ptr<Connection>> expired, paused;
  {
    std::lock_guard lock(shared_->mutex);
    for (auto& [key, c] : shared_->connections) {
      if (c->busy) continue;
      if (c->frame.Begun() && c->frameBegan <= late)
        expired.push_back(c);
      else if (c->paused)
        paused.push_back(c);
    }
  }
  for (auto& c : expired) End(*shared_, *c, "Frame not whole in time");
  for (auto& c : paused) {
    c->paused = false;
    if (!Arm(*shared_, *c, EPOLL_CTL_MOD)) End(*shared_, *c, "Cannot wait for the socket");
  }
}

void ComListener::Admit(int fd) {
  const ComCaller caller = PeerOf(fd);
  const bool privileged = shared_->budget.Privileged(caller);
  const ConnectionBudget::Seat seat = shared_->budget.Take(caller, privileged);
  if (seat == ConnectionBudget::Seat::kNone) return Refuse(fd);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &kSendLimit, sizeof kSendLimit);
  std::shared_ptr<Connection> c;
  {
    std::lock_guard lock(shared_->mutex);
    c = std::make_shared<Connection>(shared_->nextKey++, fd, caller, privileged, seat, *shared_);
    shared_->connections.emplace(c->key, c);
  }
  if (!Arm(*shared_, *c, EPOLL_CTL_ADD)) End(*shared_, *c, "Cannot wait for the socket");
}

// The creation's answer goes out before the client has asked: a short frame into an
// empty socket buffer, so the loop never waits on it.
void ComListener::Refuse(int fd) {
  const std::string reply = EncodeReply({RPC_S_SERVER_TOO_BUSY, {}, kTooBusyText});
  if (send(fd, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
    OutputDebugString(std::string("COM: refusing a connection: ") + strerror(errno));
  }
  close(fd);
}

}  // namespace kalvex::comwire
