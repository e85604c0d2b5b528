#pragma once
// A loopback server whose replies never end by themselves in time: an endless
// body sent as fast as the client takes it (plain or in chunks), or one byte at a
// time with pauses.
// Bounded all the same (in bytes and seconds), so a client without limits ends too.

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/loopback_listener.h"

namespace kalvex::test {

class StreamingHttpServer {
 public:
  enum class Mode { kEndless, kChunked, kDrip };

  // `announced`: a Content-Length to claim, 0 for none.
  explicit StreamingHttpServer(Mode mode, uint64_t announced = 0)
      : mode_(mode), announced_(announced), listen_(ListenOnLoopback(port_, 16)) {
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~StreamingHttpServer() {
    stopping_ = true;
    shutdown(listen_, SHUT_RDWR);
    acceptor_.join();
    for (std::thread& t : connections_) t.join();
    close(listen_);
  }
  StreamingHttpServer(const StreamingHttpServer&) = delete;
  StreamingHttpServer& operator=(const StreamingHttpServer&) = delete;

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int Requests() const { return requests_; }

 private:
  static constexpr uint64_t kMaxBytes = 256ull * 1024 * 1024;
  static constexpr auto kMaxTime = std::chrono::seconds(20);

  void Accept() {
    for (;;) {
      const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      connections_.emplace_back([this, fd] {
        Stream(fd);
        close(fd);
      });
    }
  }

  void Stream(int fd) {
    if (ReadRequestHead(fd).empty()) return;
    ++requests_;
    std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    if (announced_ > 0) head += "Content-Length: " + std::to_string(announced_) + "\r\n";
    if (mode_ == Mode::kChunked) head += "Transfer-Encoding: chunked\r\n";
    if (!Send(fd, head + "\r\n")) return;
    std::string piece(mode_ == Mode::kDrip ? 1 : 64 * 1024, 'x');
    if (mode_ == Mode::kChunked) piece = "10000\r\n" + piece + "\r\n";
    const auto until = std::chrono::steady_clock::now() + kMaxTime;
    for (uint64_t sent = 0; sent < kMaxBytes && !stopping_; sent += piece.size()) {
      if (std::chrono::steady_clock::now() > until || !Send(fd, piece)) return;
      if (mode_ == Mode::kDrip) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  static bool Send(int fd, const std::string& bytes) {
    return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  Mode mode_;
  uint64_t announced_;
  uint16_t port_ = 0;  // set by ListenOnLoopback, so declared before listen_
  int listen_ = -1;
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

}  // namespace kalvex::test
