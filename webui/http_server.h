#pragma once
// The Remote Monitor's HTTP server: listens on every local IPv4 address at its port and
// hands GET, HEAD and POST requests to one handler on a worker thread. Clients are read
// and written by one connection loop within the limits of http_limits.h, so a slow or
// idle client never holds a worker. Switching it on and off is safe while requests are
// in flight: switching off waits only for the handlers running at that moment.

#include <functional>
#include <memory>
#include <mutex>

#include "webui/http_limits.h"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace kalvex {

class THttpConnectionLoop;

class THttpServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit THttpServer(Handler handler);
  ~THttpServer();  // switches the server off
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  bool Active() const;
  // Switching on binds the port; a port that cannot be bound raises Exception and
  // leaves the server off.
  void SetActive(bool active);
  int DefaultPort() const;
  void SetDefaultPort(int port);  // takes effect at the next activation
  bool KeepAlive() const;
  void SetKeepAlive(bool keepAlive);  // takes effect at the next activation
  // Takes effect at the next activation.
  void SetConnectionLimits(http_limits::TConnectionLimits limits);
  // The bound port while active (the chosen one for port 0), else 0.
  int ListeningPort() const;

 private:
  void Start();
  void Stop();

  Handler handler_;
  mutable std::mutex lock_;
  std::unique_ptr<THttpConnectionLoop> loop_;  // set while active
  int listenFd_ = -1;
  int port_ = 27018;
  int boundPort_ = 0;
  bool keepAlive_ = true;
  http_limits::TConnectionLimits limits_;
};

}  // namespace kalvex
