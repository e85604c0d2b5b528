#pragma once
// The Remote Monitor's HTTP server: listens on every local IPv4 address at its port,
// serves each connection on a worker thread and hands GET, HEAD and POST requests to
// one handler. Switching it on and off is safe while requests are in flight: switching
// off waits until the requests being answered are done.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kalvex {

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
  // The bound port while active (the chosen one for port 0), else 0.
  int ListeningPort() const;

 private:
  void Start();
  void Stop();

  Handler handler_;
  mutable std::mutex lock_;
  std::unique_ptr<httplib::Server> server_;  // set while active
  std::thread listener_;
  std::atomic<bool> listenerDone_{false};
  int port_ = 27018;
  int boundPort_ = 0;
  bool keepAlive_ = true;
};

}  // namespace kalvex
