#pragma once
// A stand-in for the maker's web server on loopback, for the life of one test:
// each path answers as told (status, body, a delay before the reply, or silence
// until the server stops), and every request target is recorded.

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/loopback_listener.h"

namespace kalvex::test {

struct HttpReply {
  HttpReply(int status_ = 200, std::string body_ = "", int delayMs_ = 0, bool silent_ = false,
            std::string location_ = "")
      : status(status_),
        body(std::move(body_)),
        delayMs(delayMs_),
        silent(silent_),
        location(std::move(location_)) {}
  int status;
  std::string body;
  int delayMs;              // wait before answering
  bool silent;              // accept, read the request, never answer
  std::string location;     // a Location header (for redirects)
  std::string contentType;  // a Content-Type header, none when empty
};

class LocalHttpServer {
 public:
  LocalHttpServer() : listen_(ListenOnLoopback(port_, 16)) {
    acceptor_ = std::thread([this] { Accept(); });
  }
  ~LocalHttpServer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    shutdown(listen_, SHUT_RDWR);
    acceptor_.join();
    for (std::thread& t : connections_) t.join();
    close(listen_);
  }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // "127.0.0.1:<port>", as KALVEX_MAKER_HOST takes it.
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(const std::string& target) const { return "http://" + HostPort() + target; }

  // How `path` (the target without its query) answers from now on; unknown paths give 404.
  void Set(const std::string& path, const HttpReply& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[path] = reply;
  }
  std::vector<std::string> Targets() {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
  }
  int Hits(const std::string& path) {
    int count = 0;
    for (const std::string& target : Targets())
      if (target.substr(0, target.find('?')) == path) ++count;
    return count;
  }
  std::string Header(const std::string& name) {  // of the last request
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t at = lastRequest_.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    const size_t start = at + name.size() + 4;
    return lastRequest_.substr(start, lastRequest_.find("\r\n", start) - start);
  }

 private:
  void Accept() {
    for (;;) {
      const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::lock_guard<std::mutex> lock(mutex_);
      connections_.emplace_back([this, fd] {
        Answer(fd);
        close(fd);
      });
    }
  }

  void Answer(int fd) {
    const std::string request = test::ReadRequestHead(fd);
    if (request.empty()) return;
    const std::string target = test::RequestTarget(request);
    HttpReply reply{404, "", 0, false, ""};
    {
      std::unique_lock<std::mutex> lock(mutex_);
      targets_.push_back(target);
      lastRequest_ = request;
      auto found = replies_.find(target.substr(0, target.find('?')));
      if (found != replies_.end()) reply = found->second;
      if (reply.silent) {
        wake_.wait(lock, [this] { return stopping_; });
        return;
      }
      wake_.wait_for(lock, std::chrono::milliseconds(reply.delayMs), [this] { return stopping_; });
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) +
                       " X\r\nContent-Length: " + std::to_string(reply.body.size()) +
                       "\r\nConnection: close\r\n";
    if (!reply.location.empty()) head += "Location: " + reply.location + "\r\n";
    if (!reply.contentType.empty()) head += "Content-Type: " + reply.contentType + "\r\n";
    const std::string all = head + "\r\n" + reply.body;
    send(fd, all.data(), all.size(), MSG_NOSIGNAL);
  }

  uint16_t port_ = 0;  // set by ListenOnLoopback, so declared before listen_
  int listen_ = -1;
  std::thread acceptor_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<std::thread> connections_;
  std::map<std::string, HttpReply> replies_;
  std::vector<std::string> targets_;
  std::string lastRequest_;
};

}  // namespace kalvex::test
