/*
 * Serves HTTP on a loopback port from one background thread, one connection at a time. Each
 * request is read until its head and Content-Length body are complete, stored as a head/body pair,
 * and answered with the chosen status and a fixed body. Requests() copies the pairs under the
 * mutex the server thread writes with.
 */
#pragma once
// A one-request-per-connection HTTP server on the loopback interface for tests.

#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/text/text_compare.h"
#include "tests/loopback_listener.h"

namespace kalvex::test {

// A one-request-per-connection HTTP server that records each request's head and
// body exactly as they arrived, and answers with a chosen status.
class RecordingServer {
 public:
  explicit RecordingServer(int status = 200)
      : status_(status), listener_(ListenOnLoopback(port_, 4)) {
    // The thread starts only after the listener exists and port_ is set, so Url() is usable as
    // soon as construction returns.
    thread_ = std::thread([this] { Serve(); });
  }
  // Shutdown makes the blocked accept4 fail, so Serve returns. The descriptor is closed only after
  // join, when nothing waits on it.
  ~RecordingServer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }
  // "127.0.0.1:<port>", as KALVEX_MAKER_HOST takes it.
  std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<std::pair<std::string, std::string>> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    for (;;) {
      int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) return;
      Answer(connection);
      ::close(connection);
    }
  }
  void Answer(int connection) {
    std::string received;
    size_t headEnd = std::string::npos;
    size_t bodyLength = 0;
    char chunk[4096];
    for (;;) {
      // Example: a head ending at index 100 with Content-Length 5 needs 100 + 4 + 5 = 109 bytes. A
      // peer that closes earlier leaves nothing recorded and gets no reply.
      if (headEnd != std::string::npos && received.size() >= headEnd + 4 + bodyLength) break;
      ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
      if (got <= 0) return;
      received.append(chunk, static_cast<size_t>(got));
      if (headEnd == std::string::npos &&
          (headEnd = received.find("\r\n\r\n")) != std::string::npos) {
        bodyLength = ContentLength(received.substr(0, headEnd));
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.emplace_back(received.substr(0, headEnd), received.substr(headEnd + 4));
    }
    std::string reply = "HTTP/1.1 " + std::to_string(status_) +
                        " Answer\r\nContent-Length: 6\r\nConnection: close\r\n\r\nthanks";
    ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
  }
  static size_t ContentLength(const std::string& head) {
    std::string lower = LowerCase(head);
    // A missing header means no body. The leading \r\n keeps the request line out of the match,
    // and 17 is the length of that needle.
    size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
  }

  int status_;
  uint16_t port_ = 0;  // set by ListenOnLoopback, so declared before listener_
  int listener_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> requests_;
};

}  // namespace kalvex::test
