#include "platform/com/com_listener.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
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
#include <set>
#include <utility>

#include "platform/base/debug_output.h"
#include "platform/base/descriptor_limit.h"
#include "platform/com/com_connection.h"
#include "platform/com/com_connection_budget.h"
#include "platform/com/com_socket.h"
#include "platform/com/service_listen_fds.h"

namespace kalvex::comwire {

namespace {

// One thread per connection: a call blocks only its own client, and an idle
// client object costs a sleeping thread. The stacks are kept small because a
// server may hold thousands of them; server objects do no deep recursion.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kConnectionStack = 4u << 20;
#else
constexpr size_t kConnectionStack = 1u << 20;
#endif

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

// Unknown credentials are nobody's, never root's.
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

// What the connection threads share with the listener; it outlives both.
struct ComListener::Shared {
  explicit Shared(ComConnectionLimits limits) : budget(std::move(limits)) {}
  CLSID clsid;
  ComClassFactory factory;
  ConnectionBudget budget;
  std::mutex mutex;
  std::condition_variable idle;
  std::set<int> connections;
  bool stopping = false;
};

namespace {

struct ConnectionStart {
  std::shared_ptr<ComListener::Shared> shared;
  int fd;
  ComCaller caller;
  ConnectionBudget::Seat seat;
};

constexpr char kTooBusyText[] = "The RPC server is too busy to complete this operation.";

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
  if (SUCCEEDED(hr) && pipe2(wake_, O_CLOEXEC) != 0) {
    hr = FromErrno("cannot create the wake-up pipe", errno);
  }
  if (FAILED(hr)) {
    Stop();
    return hr;
  }
  shared_->budget.FitInto(RaiseDescriptorLimit());
  acceptor_ = std::thread([this] { AcceptLoop(); });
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
  if (acceptor_.joinable()) {
    char byte = 0;
    while (write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    acceptor_.join();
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
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  // Ends every wait for the next call; a call in flight still sends its reply.
  for (int fd : shared_->connections) shutdown(fd, SHUT_RD);
  shared_->idle.wait(lock, [this] { return shared_->connections.empty(); });
}

// True when a connection waits; false when Stop asked the loop to end.
bool ComListener::WaitForListener() {
  pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  while (poll(fds, 2, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return (fds[1].revents & POLLIN) == 0;
}

void ComListener::AcceptLoop() {
  while (WaitForListener()) {
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) {
      Admit(fd);
    } else if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
      // Out of descriptors or memory, or a broken socket: pause rather than spin.
      pollfd wake{wake_[0], POLLIN, 0};
      poll(&wake, 1, 100);
    }
  }
}

namespace {

void* ServeThread(void* arg) {
  std::unique_ptr<ConnectionStart> start(static_cast<ConnectionStart*>(arg));
  ComListener::Shared& shared = *start->shared;
  setsockopt(start->fd, SOL_SOCKET, SO_SNDTIMEO, &kSendLimit, sizeof kSendLimit);
  try {
    ServeConnection(start->fd, shared.clsid, shared.factory, start->caller);
  } catch (const std::exception& e) {
    OutputDebugString(std::string("COM: connection ended: ") + e.what());
  }
  shared.budget.Give(start->caller, start->seat);
  std::lock_guard lock(shared.mutex);
  shared.connections.erase(start->fd);
  close(start->fd);  // under the lock, so Stop never shuts down a reused descriptor
  shared.idle.notify_all();
  return nullptr;
}

bool StartThread(ConnectionStart* start) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kConnectionStack);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, ServeThread, start);
  pthread_attr_destroy(&attributes);
  return error == 0;
}

}  // namespace

void ComListener::Admit(int fd) {
  const ComCaller caller = PeerOf(fd);
  const ConnectionBudget::Seat seat = shared_->budget.Take(caller);
  if (seat == ConnectionBudget::Seat::kNone) return Refuse(fd);
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopping) {
      shared_->budget.Give(caller, seat);
      close(fd);
      return;
    }
    shared_->connections.insert(fd);
  }
  auto* start = new ConnectionStart{shared_, fd, caller, seat};
  if (StartThread(start)) return;
  OutputDebugString("COM: no thread for a new connection");
  delete start;
  shared_->budget.Give(caller, seat);
  std::lock_guard lock(shared_->mutex);
  shared_->connections.erase(fd);
  close(fd);
  shared_->idle.notify_all();
}

// The creation's answer goes out before the client has asked: a short frame into an
// empty socket buffer, so the acceptor never waits on it.
void ComListener::Refuse(int fd) {
  const std::string reply = EncodeReply({RPC_S_SERVER_TOO_BUSY, {}, kTooBusyText});
  if (send(fd, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
    OutputDebugString(std::string("COM: refusing a connection: ") + strerror(errno));
  }
  close(fd);
}

}  // namespace kalvex::comwire
