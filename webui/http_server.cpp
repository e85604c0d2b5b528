#include "webui/http_server.h"

#include <httplib.h>

#include <sys/socket.h>

#include <chrono>

#include "platform/base/errors.h"

namespace kalvex {

namespace {

constexpr size_t kWorkerThreads = 64;
constexpr size_t kKeepAliveRequests = 100;
constexpr size_t kMaxRequestBody = 1 << 20;

}  // namespace

THttpServer::THttpServer(Handler handler) : handler_(std::move(handler)) {}

THttpServer::~THttpServer() {
  std::lock_guard<std::mutex> lock(lock_);
  Stop();
}

bool THttpServer::Active() const {
  std::lock_guard<std::mutex> lock(lock_);
  return server_ != nullptr;
}

void THttpServer::SetActive(bool active) {
  std::lock_guard<std::mutex> lock(lock_);
  if (active && !server_) Start();
  if (!active && server_) Stop();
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

int THttpServer::ListeningPort() const {
  std::lock_guard<std::mutex> lock(lock_);
  return server_ ? boundPort_ : 0;
}

void THttpServer::Start() {
  if (port_ < 0 || port_ > 65535)
    throw Exception("Could not bind socket: port " + std::to_string(port_) + " is out of range");
  auto server = std::make_unique<httplib::Server>();
  server->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  server->set_keep_alive_max_count(keepAlive_ ? kKeepAliveRequests : 1);
  server->set_payload_max_length(kMaxRequestBody);
  server->set_tcp_nodelay(true);  // small answers must not wait for delayed acknowledgements
  // Address reuse only: a port another server holds must fail to bind, not be shared.
  server->set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // A regex pattern is matched recursively per character; the request line's length
  // limit keeps that bounded.
  server->Get(".*", handler_);
  server->Post(".*", handler_);
  int bound = port_ == 0 ? server->bind_to_any_port("0.0.0.0")
                         : (server->bind_to_port("0.0.0.0", port_) ? port_ : -1);
  if (bound < 0)
    throw Exception("Could not bind socket. Address and port are already in use (port " +
                    std::to_string(port_) + ")");
  listenerDone_ = false;
  httplib::Server* raw = server.get();
  listener_ = std::thread([this, raw] {
    raw->listen_after_bind();
    listenerDone_ = true;
  });
  // stop() only reaches a server whose accept loop has begun.
  while (!raw->is_running() && !listenerDone_)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!raw->is_running()) {
    listener_.join();
    throw Exception("Could not listen on port " + std::to_string(bound));
  }
  server_ = std::move(server);
  boundPort_ = bound;
}

void THttpServer::Stop() {
  if (!server_) return;
  server_->stop();
  if (listener_.joinable()) listener_.join();
  server_.reset();
  boundPort_ = 0;
}

}  // namespace kalvex
