/*
 * Owns the listening socket and the connection loop serving it, switching both on and off under
 * lock_. Start checks the port, raises the descriptor limit, binds a non-blocking IPv4 socket and
 * hands it, with an answer callback backed by a THttpEngine, to a THttpConnectionLoop. Stop
 * destroys the loop, then closes the socket. Port, keep-alive and limits are read only by Start,
 * so changing them affects the next activation; Start and Stop expect lock_ to be held by the
 * caller.
 */
#include "webui/http_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/descriptor_limit.h"
#include "platform/base/errors.h"
#include "webui/http_connection_loop.h"
#include "webui/http_engine.h"

namespace kalvex {

namespace {

// A listening socket on every local IPv4 address; the port 0 picks a free one.
// Address reuse only: a port another server holds must fail to bind, not be shared.
int ListenOn(int port, int& bound) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) throw Exception(std::string("Could not create socket: ") + std::strerror(errno));
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof addr;
  // getsockname reads back the port actually bound, which differs from port_ when port_ is 0.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd, SOMAXCONN) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    throw Exception("Could not bind socket. Address and port are already in use (port " +
                    std::to_string(port) + ")");
  }
  bound = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

THttpServer::THttpServer(Handler handler) : handler_(std::move(handler)) {}

// Stop runs under lock_ like every other change of state.
THttpServer::~THttpServer() {
  std::lock_guard<std::mutex> lock(lock_);
  Stop();
}

bool THttpServer::Active() const {
  std::lock_guard<std::mutex> lock(lock_);
  return loop_ != nullptr;
}

void THttpServer::SetActive(bool active) {
  std::lock_guard<std::mutex> lock(lock_);
  // Switching to the current state does nothing.
  if (active && !loop_) Start();
  if (!active && loop_) Stop();
}

int THttpServer::DefaultPort() const {
  std::lock_guard<std::mutex> lock(lock_);
  return port_;
}

void THttpServer::SetDefaultPort(int port) {
  std::lock_guard<std::mutex> lock(lock_);
  port_ = port;
}

bool THttpServer::KeepAlive() const {
  std::lock_guard<std::mutex> lock(lock_);
  return keepAlive_;
}

void THttpServer::SetKeepAlive(bool keepAlive) {
  std::lock_guard<std::mutex> lock(lock_);
  keepAlive_ = keepAlive;
}

void THttpServer::SetConnectionLimits(http_limits::TConnectionLimits limits) {
  std::lock_guard<std::mutex> lock(lock_);
  limits_ = limits;
}

int THttpServer::ListeningPort() const {
  std::lock_guard<std::mutex> lock(lock_);
  // A port from an earlier activation is not reported once the server is off.
  return loop_ ? boundPort_ : 0;
}

void THttpServer::Start() {
  // Checked before any socket exists, so a bad port leaks nothing.
  if (port_ < 0 || port_ > 65535)
    throw Exception("Could not bind socket: port " + std::to_string(port_) + " is out of range");
  RaiseDescriptorLimit();  // every connection holds a descriptor
  int bound = 0;
  const int fd = ListenOn(port_, bound);
  try {
    // The callback shares ownership of the engine, so the engine lives as long as the loop keeps
    // the callback.
    auto engine = std::make_shared<THttpEngine>(handler_, keepAlive_);
    loop_ = std::make_unique<THttpConnectionLoop>(
        fd, keepAlive_,
        [engine](const std::string& request, int client, bool last, bool& closeAfter) {
          return engine->Answer(request, client, last, closeAfter);
        },
        limits_);
  } catch (...) {
    // If the loop cannot be built, the socket is closed and loop_ stays empty, so the server stays
    // off.
    close(fd);
    throw;
  }
  // Recorded only after everything succeeded.
  listenFd_ = fd;
  boundPort_ = bound;
}

void THttpServer::Stop() {
  if (!loop_) return;
  // The loop goes first, so the descriptor it was given stays open for as long as the loop exists.
  loop_.reset();
  close(listenFd_);
  listenFd_ = -1;
  boundPort_ = 0;
}

}  // namespace kalvex
