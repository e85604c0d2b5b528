#include "platform/com/com_listener.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/debug_output.h"
#include "platform/base/descriptor_limit.h"
#include "platform/com/com_connection.h"
#include "platform/com/com_connection_budget.h"
#include "platform/com/com_frame_assembler.h"
#include "platform/com/com_serve_threads.h"
#include "platform/com/com_socket.h"
#include "platform/com/service_listen_fds.h"

namespace kalvex::comwire {

namespace {

using Clock = std::chrono::steady_clock;

// New connections taken in one round of the accepting loop.
constexpr int kAcceptBatch = 64;
// What one connection may send in one turn of a serving thread: a client sending a
// large frame fast takes turns with the others instead of holding a thread.
constexpr size_t kRoundBytes = 64 * 1024;
// Read at least this much at once, so a small call comes in one read with its header.
constexpr size_t kReadAhead = 1024;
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

// What the accepting loop and the serving threads share.
struct ComListener::Shared {
  explicit Shared(ComConnectionLimits limits) : budget(std::move(limits)) {}
  CLSID clsid;
  ComClassFactory factory;
  ConnectionBudget budget;
  ServeThreads threads{[this](uint64_t key, bool closed) { Receive(key, closed); }};
  std::mutex mutex;  // guards what follows
  std::condition_variable idle;
  std::unordered_map<uint64_t, std::shared_ptr<Connection>> connections;
  uint64_t nextKey = 0;
  bool stopping = false;

  void Receive(uint64_t key, bool closed);
};

// One client's connection. While `busy` one thread owns it: the one serving it, or the
// one that made or ends it; otherwise it waits for its next bytes, or paused.
struct ComListener::Connection {
  Connection(uint64_t key, int fd, const ComCaller& caller, bool privileged,
             ConnectionBudget::Seat seat, const Shared& shared)
      : key(key),
        fd(fd),
        caller(caller),
        privileged(privileged),
        seat(seat),
        served(shared.clsid, shared.factory, caller) {}
  const uint64_t key;  // never used again, so a late event cannot reach another connection
  const int fd;
  const ComCaller caller;
  const bool privileged;  // asked once: its bytes count against its user's share only
  const ConnectionBudget::Seat seat;
  ServedConnection served;
  FrameAssembler frame;
  size_t charged = 0;  // bytes taken from the budget for `frame`
  Clock::time_point frameBegan;
  bool paused = false;  // no room for its bytes: its events are left to the sweep
  bool busy = true;     // guarded by Shared::mutex, as are `again` and `closed`
  bool again = false;   // its next event came while it was still owned
  bool closed = false;  // that event told its client has closed
};

namespace {

constexpr char kTooBusyText[] = "The RPC server is too busy to complete this operation.";

using Connection = ComListener::Connection;
using Shared = ComListener::Shared;

// Ends the connection: frees its seat and bytes and releases its object; `error`
// (when any) goes to the debug output. Only its owner ends it.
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

// What a connection waits for once a round of its bytes is read: its next bytes (all
// read: they bring an event), a turn (bytes left unread), or room for its bytes.
enum class Next { kEnded, kBytes, kTurn, kRoom };

Next Ended(Shared& shared, Connection& c, const std::string& error) {
  End(shared, c, error);
  return Next::kEnded;
}

// Its owner lets the connection go: waiting for its next bytes, or paused until the
// sweep finds room for them; true when its next bytes came meantime and the owner reads
// on. One left unread is signalled anew, so it takes turns with the others. Busy until
// let go: a connection that cannot go back stays its owner's until ended, so neither
// Stop nor the sweep ends it a second time.
bool HandBack(Shared& shared, Connection& c, Next next, bool& closed) {
  const bool armed = next != Next::kTurn || shared.threads.Arm(c.fd, c.key, false);
  bool stopping;
  {
    std::lock_guard lock(shared.mutex);
    stopping = shared.stopping;
    if (!stopping && armed) {
      if (std::exchange(c.again, false)) {
        closed = std::exchange(c.closed, false) || closed;
        return true;
      }
      c.paused = next == Next::kRoom;
      c.busy = false;
      return false;
    }
  }
  End(shared, c, stopping ? "" : "Cannot wait for the socket");
  return false;
}

// The whole frame's call and its reply, on the thread that found it whole. The client's
// next frame, sent once it has the reply, finds the connection still watched: should it
// come before this thread is back from the send, this thread reads it then.
bool ServeFrame(Shared& shared, Connection& c) {
  shared.threads.KeepOneWaiting();  // the call may take long
  std::string reply;
  bool more = c.served.Serve(c.frame.Header(), c.frame.Payload(), reply);
  const size_t held = c.frame.Size();
  c.frame.Next();
  shared.budget.GiveBytes(c.caller, c.privileged, held);
  c.charged -= held;
  if (!reply.empty() && !SendAll(c.fd, reply)) more = false;
  if (!more) End(shared, c, "");
  return more;
}

// Puts bytes read into the connection's frames, each served once whole; false when the
// connection ended. Only a frame left partial needs the time it began.
bool Feed(Shared& shared, Connection& c, std::string_view bytes) {
  while (!bytes.empty()) {
    const bool begun = c.frame.Begun();
    const auto state = c.frame.Append(bytes);
    if (state == FrameAssembler::State::kBad) {
      End(shared, c, c.frame.Error());
      return false;
    }
    if (state == FrameAssembler::State::kWhole && !ServeFrame(shared, c)) return false;
    if (state == FrameAssembler::State::kPartial && !begun) c.frameBegan = Clock::now();
  }
  return true;
}

// Why a connection whose read gave `n` (0: the client closed, -1: failed) ends; empty
// for a client that closed between frames.
std::string EndOfInput(ssize_t n, bool begun) {
  if (n < 0) return std::string("Receive failed: ") + strerror(errno);
  return begun ? "Truncated frame" : "";
}

// Bytes to read next, taken from the budget: ahead of the frame when there is room (what
// comes of the next frames is charged as theirs), else only what the frame misses; 0
// when there is no room even for that.
size_t TakeRoom(Shared& shared, Connection& c, size_t most) {
  const size_t missing = std::min(most, c.frame.Missing());
  const size_t ahead = std::min(most, kReadAhead);
  if (ahead > missing && shared.budget.TakeBytes(c.caller, c.privileged, ahead)) return ahead;
  return shared.budget.TakeBytes(c.caller, c.privileged, missing) ? missing : 0;
}

// What the socket holds for the connection, without waiting and at most a round's
// bytes; each frame found whole is served at once. The caller owns the connection.
// A read that gets less than it asked for emptied the socket, as EAGAIN tells, so bytes
// sent after it bring a new event; but once the client has `closed`, only the read
// that finds the end tells it.
Next ReadRound(Shared& shared, Connection& c, bool closed) {
  char chunk[16384];
  for (size_t round = 0; round < kRoundBytes;) {
    const size_t want = TakeRoom(shared, c, sizeof chunk);
    if (want == 0) {
      // A client that closed its end frees its seat and bytes now, not at its deadline.
      pollfd gone{c.fd, 0, 0};
      if (poll(&gone, 1, 0) == 1 && (gone.revents & POLLHUP) != 0) return Ended(shared, c, "");
      return Next::kRoom;  // the frame's deadline runs on
    }
    const ssize_t n = recv(c.fd, chunk, want, MSG_DONTWAIT);
    const size_t got = n > 0 ? static_cast<size_t>(n) : 0;
    shared.budget.GiveBytes(c.caller, c.privileged, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Next::kBytes;
    if (n <= 0) return Ended(shared, c, EndOfInput(n, c.frame.Begun()));
    c.charged += got;
    round += got;
    if (!Feed(shared, c, std::string_view(chunk, got))) return Next::kEnded;
    if (got < want && !closed) return Next::kBytes;
  }
  return Next::kTurn;
}

}  // namespace

// On a serving thread: the connection's bytes have come, or its client went away.
void ComListener::Shared::Receive(uint64_t key, bool closed) {
  std::shared_ptr<Connection> c;
  {
    std::lock_guard lock(mutex);
    auto found = connections.find(key);
    if (found == connections.end()) return;  // ended
    if (found->second->busy) {
      found->second->again = true;  // its owner reads on before letting it go
      found->second->closed = found->second->closed || closed;
      return;
    }
    if (found->second->paused) return;  // the sweep reads on once there is room
    c = found->second;
    c->busy = true;
  }
  Next next;
  do {
    next = ReadRound(*this, *c, closed);
  } while (next != Next::kEnded && HandBack(*this, *c, next, closed));
}

ComListener::ComListener(const CLSID& clsid, ComClassFactory factory, ComConnectionLimits limits)
    : shared_(std::make_unique<Shared>(std::move(limits))) {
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

// The wake-up pipe of the accepting loop, and the serving threads. The listening socket
// must not block the loop.
HRESULT ComListener::Watch() {
  if (pipe2(wake_, O_CLOEXEC) != 0) return FromErrno("cannot create the wake-up pipe", errno);
  fcntl(listen_fd_, F_SETFL, fcntl(listen_fd_, F_GETFL) | O_NONBLOCK);
  if (!shared_->threads.Start()) return FromErrno("cannot start serving connections", errno);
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
      if (c->busy) continue;
      c->busy = true;
      waiting.push_back(c);
    }
  }
  // Connections waiting for bytes end now, in the order they came; a call in flight
  // still sends its reply, and its thread ends the connection after it.
  std::sort(waiting.begin(), waiting.end(),
            [](const auto& a, const auto& b) { return a->key < b->key; });
  for (auto& c : waiting) End(*shared_, *c, "");
  {
    std::unique_lock lock(shared_->mutex);
    shared_->idle.wait(lock, [this] { return shared_->connections.empty(); });
  }
  shared_->threads.Close();
}

// Accepts connections, and sweeps those whose frame is late or that wait for room.
void ComListener::ServeLoop() {
  Clock::time_point nextSweep = Clock::now() + kSweepInterval;
  for (;;) {
    pollfd fds[2] = {{wake_[0], POLLIN, 0},
                     {listen_fd_, static_cast<short>(listenPaused_ ? 0 : POLLIN), 0}};
    const int n = poll(fds, 2, static_cast<int>(kSweepInterval.count()));
    if (n > 0 && fds[0].revents != 0) return;
    if (n > 0 && (fds[1].revents & POLLIN) != 0) AcceptSome();
    if (Clock::now() >= nextSweep) {
      Sweep();
      listenPaused_ = false;
      nextSweep = Clock::now() + kSweepInterval;
    }
  }
}

// A batch at a time, so a flood of new connections cannot starve the sweep.
void ComListener::AcceptSome() {
  for (int i = 0; i < kAcceptBatch; ++i) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      Admit(fd);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return;
    } else if (errno != EINTR && errno != ECONNABORTED) {
      listenPaused_ = true;  // out of descriptors or memory: pause rather than spin
      return;
    }
  }
}

// Ends the connections whose frame is not whole within the deadline of its first byte,
// and lets those that found no room for their bytes try again.
void ComListener::Sweep() {
  const Clock::time_point late = Clock::now() - shared_->budget.FrameDeadline();
  std::vector<std::shared_ptr<Connection>> expired, broken;
  {
    std::lock_guard lock(shared_->mutex);
    for (auto& [key, c] : shared_->connections) {
      if (c->busy) continue;
      if (c->frame.Begun() && c->frameBegan <= late) {
        c->busy = true;
        expired.push_back(c);
      } else if (c->paused) {
        c->paused = false;
        if (shared_->threads.Arm(c->fd, c->key, false)) continue;
        c->busy = true;
        broken.push_back(c);
      }
    }
  }
  for (auto& c : expired) End(*shared_, *c, "Frame not whole in time");
  for (auto& c : broken) End(*shared_, *c, "Cannot wait for the socket");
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
    // Let go once watched, so its first event finds it free.
    c->busy = !shared_->threads.Arm(fd, c->key, true);
    if (!c->busy) return;
  }
  End(*shared_, *c, "Cannot wait for the socket");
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
