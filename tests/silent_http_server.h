#pragma once
// A loopback server that accepts connections and never answers: what a request
// must survive without holding its thread for good.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/loopback_listener.h"

namespace kalvex::test {

class SilentHttpServer {
 public:
  SilentHttpServer() : listen_(ListenOnLoopback(port_, 64)) {
    thread_ = std::thread([this] { Accept(); });
  }
  ~SilentHttpServer() {
    shutdown(listen_, SHUT_RDWR);
    thread_.join();
    close(listen_);
    for (int fd : accepted_) close(fd);
  }
  SilentHttpServer(const SilentHttpServer&) = delete;
  SilentHttpServer& operator=(const SilentHttpServer&) = delete;

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Waits until `count` connections came in; false only after a minute.
  bool WaitForConnections(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::minutes(1),
                             [&] { return accepted_.size() >= count; });
  }
  // The connections whose client has not closed its end; what the clients sent is
  // read and dropped.
  size_t OpenConnections() {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t open = 0;
    for (int fd : accepted_) {
      char buffer[4096];
      ssize_t got;
      while ((got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
      }
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) ++open;
    }
    return open;
  }

 private:
  void Accept() {
    for (;;) {
      const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::lock_guard<std::mutex> lock(mutex_);
      accepted_.push_back(fd);
      arrived_.notify_all();
    }
  }

  uint16_t port_ = 0;
  int listen_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<int> accepted_;
};

}  // namespace kalvex::test
